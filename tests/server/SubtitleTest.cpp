#include "VideoMaker.h"

#include <QFontMetricsF>
#include <QtTest>

// Subtitles as a viewer reads them: a shot's text cut at punctuation into pieces of at most two
// lines, balanced where there is none, that appear as they are spoken, no line starting with
// closing punctuation; and user text that can never become subtitle markup.
class SubtitleTest : public QObject
{
    Q_OBJECT

private slots:
    void aLongTextIsCutIntoTwoLinePieces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("pieces");
        QTest::newRow("short, one piece") << QStringLiteral("夜里下起了雨。") << QSize(1280, 720) << 1;
        QTest::newRow("two clauses that fit together")
            << QStringLiteral("夜里下起了雨，城市的灯亮了。") << QSize(1280, 720) << 1;
        QTest::newRow("149 characters, 16:9")
            << QStringLiteral("清晨的山谷里起了薄雾，远处传来了几声清脆的鸟鸣。少年背着竹篓沿着溪水往山上走，"
                              "脚下的石头还带着露水。他想起母亲昨夜说过的话，山顶的花开的时候就该回家了。"
                              "太阳慢慢升起来，云海在脚下翻滚，像一片安静的大海。路边的野花一丛一丛地开着，"
                              "蝴蝶在花间飞来飞去，他一直走到了中午。")
            << QSize(1280, 720) << 2;
        QTest::newRow("149 characters, 9:16")
            << QStringLiteral("清晨的山谷里起了薄雾，远处传来了几声清脆的鸟鸣。少年背着竹篓沿着溪水往山上走，"
                              "脚下的石头还带着露水。他想起母亲昨夜说过的话，山顶的花开的时候就该回家了。"
                              "太阳慢慢升起来，云海在脚下翻滚，像一片安静的大海。路边的野花一丛一丛地开着，"
                              "蝴蝶在花间飞来飞去，他一直走到了中午。")
            << QSize(720, 1280) << 4;
        QTest::newRow("no punctuation at all") << QString(120, QChar(0x5b57)) << QSize(1280, 720) << 2;
        QTest::newRow("emoji only") << QStringLiteral("😀😀🎉") << QSize(1280, 720) << 0;
    }
    void aLongTextIsCutIntoTwoLinePieces()
    {
        QFETCH(QString, text);
        QFETCH(QSize, size);
        QFETCH(int, pieces);
        const qint64 frames = 500;
        QList<VideoMaker::Piece> cut = VideoMaker::subtitlePieces(text, size);
        VideoMaker::timeSubtitles(&cut, {}, frames);
        QCOMPARE(cut.size(), pieces);
        QString shown;
        qint64 at = 0;
        for (const VideoMaker::Piece &piece : cut) {
            QVERIFY(piece.lines.size() >= 1 && piece.lines.size() <= 2);
            for (const QString &line : piece.lines) {
                QVERIFY2(!QStringView(u"，。！？；：、）》」”").contains(line.front()), qPrintable(line));
                shown += line;
            }
            // No piece too short to read unless the whole text is.
            QVERIFY2(piece.lines.join(QString()).size() >= 4 || cut.size() == 1,
                qPrintable(piece.lines.join("|")));
            // One after the other, without gaps, the last one until the picture changes.
            QCOMPARE(piece.startFrame, at);
            QVERIFY(piece.endFrame > piece.startFrame);
            at = piece.endFrame;
        }
        if (!cut.isEmpty())
            QCOMPARE(at, frames);
        // Nothing lost but the emoji.
        QCOMPARE(shown, VideoMaker::subtitleText(text).remove(QLatin1Char('\n')));
    }

    void aLongLineWithoutPunctuationIsCutEvenly_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QSize>("size");
        // Two full pieces and two characters: the two are never left alone at the end.
        QTest::newRow("just over two lines, 16:9") << 76 << QSize(1280, 720);
        QTest::newRow("149 characters, 16:9") << 149 << QSize(1280, 720);
        QTest::newRow("149 characters, 9:16") << 149 << QSize(720, 1280);
        QTest::newRow("quarter size") << 149 << QSize(320, 180);
    }
    void aLongLineWithoutPunctuationIsCutEvenly()
    {
        QFETCH(int, length);
        QFETCH(QSize, size);
        QString text;
        for (int i = 0; i < length; ++i)
            text += QChar(u"山水云雨风花月"[i % 7]);
        const QList<VideoMaker::Piece> cut = VideoMaker::subtitlePieces(text, size);
        QVERIFY(cut.size() >= 2);
        qsizetype shortest = length;
        qsizetype longest = 0;
        QString joined;
        for (const VideoMaker::Piece &piece : cut) {
            QVERIFY(piece.lines.size() <= 2);
            QCOMPARE(piece.lines.join(QString()), piece.text);
            shortest = std::min(shortest, piece.text.size());
            longest = std::max(longest, piece.text.size());
            joined += piece.text;
        }
        QCOMPARE(joined, text);
        // As even as whole characters allow.
        QVERIFY2(longest - shortest <= 1, qPrintable(QStringLiteral("%1 to %2").arg(shortest).arg(longest)));
    }

    void piecesAppearWhenTheyAreSpoken()
    {
        QList<VideoMaker::Piece> cut = VideoMaker::subtitlePieces(
            QStringLiteral("这是一句用来测试字幕切分的相当长的话，它会占满整整一行字幕。这是一句用来测试字幕"
                           "切分的相当长的话，"
                           "它会占满整整一行字幕。这是一句用来测试字幕切分的相当长的话。"),
            QSize(640, 360));
        QCOMPARE(cut.size(), 2);
        // Heard at 0.2 s and 3.01 s of a 200-frame shot.
        VideoMaker::timeSubtitles(&cut, {0.2, 3.01}, 200);
        QCOMPARE(cut.at(0).startFrame, 5);
        QCOMPARE(cut.at(0).endFrame, 75);
        QCOMPARE(cut.at(1).startFrame, 75);
        QCOMPARE(cut.at(1).endFrame, 200);
        // Without narration, each piece has its share of the shot by characters.
        VideoMaker::timeSubtitles(&cut, {}, 200);
        QCOMPARE(cut.at(0).startFrame, 0);
        const qsizetype first = cut.at(0).text.size();
        QCOMPARE(cut.at(1).startFrame, 200 * first / (first + cut.at(1).text.size()));
        QCOMPARE(cut.at(1).endFrame, 200);
        // A piece whose time the next one took is left out rather than flashed.
        VideoMaker::timeSubtitles(&cut, {0.2, 0.2}, 200);
        QCOMPARE(cut.size(), 1);
        QCOMPARE(cut.at(0).startFrame, 5);
    }

    void userTextCannotBecomeMarkup_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("carriage return and a Dialogue line")
            << QStringLiteral("开头\rDialogue: 0,0:00:00.00,0:09:00.00,Default,,0,0,0,,注入")
            << QStringLiteral("开头Dialogue: 0,0:00:00.00,0:09:00.00,Default,,0,0,0,,注入");
        QTest::newRow("line feed and a Fonts section") << QStringLiteral("开头\n[Fonts]\nfontname: x.ttf")
                                                       << QStringLiteral("开头[Fonts]fontname: x.ttf");
        QTest::newRow("override block")
            << QStringLiteral("{\\pos(0,0)}你好") << QStringLiteral("｛＼pos(0,0)｝你好");
        QTest::newRow("other control characters")
            << QStringLiteral("a\tb\x1b[0mc\x7f") << QStringLiteral("a b [0mc");
        QTest::newRow("zero-width and emoji")
            << QStringLiteral("好\u200b天气😀\u2028了") << QStringLiteral("好天气了");
    }
    void userTextCannotBecomeMarkup()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        const QSize size(1280, 720);
        QList<VideoMaker::Piece> pieces = VideoMaker::subtitlePieces(text, size);
        VideoMaker::timeSubtitles(&pieces, {0.2}, 100);
        const QString script = VideoMaker::subtitleScript(pieces, size);
        const QStringList lines = script.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The script's own sections, its header lines and events; nothing else, no markup.
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^\\["))).size(), 3);
        const QStringList events = lines.filter(QRegularExpression(QStringLiteral("^Dialogue:")));
        QVERIFY(!events.isEmpty());
        QCOMPARE(lines.size(), 11 + events.size());
        QVERIFY(!script.contains(QLatin1Char('\r')));
        QString plain;
        for (const QString &event : events)
            plain += event.section(QLatin1Char(','), 9, -1).remove(QStringLiteral("\\N"));
        QVERIFY2(!plain.contains(QLatin1Char('{')) && !plain.contains(QLatin1Char('\\')), qPrintable(plain));
        QCOMPARE(plain, shown);
    }
};

QTEST_MAIN(SubtitleTest)
#include "SubtitleTest.moc"

/*
 * Tests Copywriter::compose and Copywriter::streamPieces against layouts taken from a freshly
 * built SeedCatalogue. The data-driven cases pair a layout id and its fields with one phrase the
 * article must hold and one it must not. Refused fields must give an error and an empty article.
 * The stream case checks that one article comes back the same each time and splits into a paced
 * sequence: text pieces, a "[DONE]" marker, then a JSON summary spread over two pieces.
 */
#include "Copywriter.h"
#include "SeedCatalogue.h"

#include <QtTest>

// The article written from a template: the user's words in it, the chosen tone's wording,
// optional paragraphs dropped when their field is empty, and refusals for bad fields.
class CopywriterTest : public QObject
{
    Q_OBJECT

private slots:
    void articleUsesTheFieldsAndTheTone_data()
    {
        QTest::addColumn<int>("layoutId");
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QString>("mustContain");
        QTest::addColumn<QString>("mustNotContain");
        // A leftover "{" in the article would mean a placeholder was never filled.
        QTest::newRow("novel, suspense")
            << 11 << QJsonObject{{"topic", "书生捡到会说话的玉佩"}, {"tone", "悬疑"}}
            << QStringLiteral("夜色沉沉") << QStringLiteral("{");
        // With no tone field, the suspense row's phrase still appears and the other phrase does
        // not, so this layout falls back to that wording.
        QTest::newRow("novel, default tone") << 11 << QJsonObject{{"topic", "书生捡到会说话的玉佩"}}
                                             << QStringLiteral("夜色沉沉") << QStringLiteral("最关键的一环");
        // The details text must be copied in word for word, and the suspense wording must be
        // absent once another tone is chosen.
        QTest::newRow("novel, warm, details")
            << 11 << QJsonObject{{"topic", "小镇邮差"}, {"tone", "温情"}, {"details", "结局要团圆"}}
            << QStringLiteral("结局要团圆") << QStringLiteral("夜色");
        QTest::newRow("bedtime, sharing")
            << 12 << QJsonObject{{"topic", "一只怕黑的小刺猬"}, {"lesson", "分享"}}
            << QStringLiteral("一只怕黑的小刺猬") << QStringLiteral("{");
        // Layout 22 chooses its wording through "voice", not "tone". Details are never given here,
        // so the check is that their placeholder is not left behind.
        QTest::newRow("product, humour") << 22 << QJsonObject{{"topic", "护眼台灯"}, {"voice", "幽默风趣"}}
                                         << QStringLiteral("家人们") << QStringLiteral("{details}");
    }
    void articleUsesTheFieldsAndTheTone()
    {
        QFETCH(int, layoutId);
        QFETCH(QJsonObject, fields);
        QFETCH(QString, mustContain);
        QFETCH(QString, mustNotContain);
        // A fresh catalogue for each row, so no row depends on another.
        const SeedCatalogue catalogue;
        const auto layout = catalogue.layout(layoutId);
        QVERIFY(layout);
        const Copywriter::Result result = Copywriter::compose(*layout, fields);
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QVERIFY(result.article.contains(fields.value("topic").toString()));
        QVERIFY(result.article.contains(mustContain));
        QVERIFY(!result.article.contains(mustNotContain));
        // The length is counted in UTF-16 units, so a bare template with only the topic filled in
        // would fall short.
        QVERIFY(result.article.size() >= 150);
    }

    void badFieldsAreRefused_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        // A topic of only spaces is refused like a missing one, so the value is trimmed before the
        // emptiness check.
        QTest::newRow("first field empty") << QJsonObject{{"topic", "  "}};
        QTest::newRow("first field missing") << QJsonObject{};
        // 101 copies of one BMP character, each a single UTF-16 unit.
        QTest::newRow("too long") << QJsonObject{{"topic", QString(101, QChar(0x4e00))}};
        // The value is not among the tone options layout 11 offers.
        QTest::newRow("unknown option") << QJsonObject{{"topic", "玉佩"}, {"tone", "搞笑"}};
        QTest::newRow("not a text") << QJsonObject{{"topic", QJsonArray{1}}};
    }
    void badFieldsAreRefused()
    {
        QFETCH(QJsonObject, fields);
        // Every row uses layout 11, whose first field is "topic".
        const auto layout = SeedCatalogue().layout(11);
        QVERIFY(layout);
        const Copywriter::Result result = Copywriter::compose(*layout, fields);
        QVERIFY(!result.error.isEmpty());
        // A refusal carries no partial article.
        QVERIFY(result.article.isEmpty());
    }

    // The same fields give the same article, streamed in small pieces at a reading pace that
    // put back together are the article, then the marker alone, then the summary.
    void articleIsTheSameEachTimeAndStreamsInPieces()
    {
        const auto layout = SeedCatalogue().layout(31);
        QVERIFY(layout);
        const QJsonObject fields{
            {"topic", "秋天的喀纳斯湖"}, {"mood", "治愈"}, {"details", "湖边遇到一位写生的老人。"}};
        const QString article = Copywriter::compose(*layout, fields).article;
        // A second compose with the same fields must give the identical text, so nothing random or
        // time-based enters the article.
        QCOMPARE(Copywriter::compose(*layout, fields).article, article);
        QVERIFY2(article.size() >= 250, qPrintable(QString::number(article.size())));

        const std::vector<Copywriter::Piece> pieces = Copywriter::streamPieces(article);
        QVERIFY(pieces.size() > 50);
        std::string text;
        size_t i = 0;
        // i stops on the marker's index, so afterwards it counts the text pieces.
        for (; i < pieces.size() && pieces[i].bytes != "[DONE]"; ++i) {
            // Each piece is at most five characters once decoded, and waits at least 40 ms.
            QVERIFY(QString::fromStdString(pieces[i].bytes).size() <= 5);
            QVERIFY(pieces[i].delayMs >= 40);
            text += pieces[i].bytes;
        }
        QCOMPARE(QString::fromStdString(text), article);
        // Exactly three pieces follow the text: the marker at i, then two pieces holding the
        // summary.
        QCOMPARE(pieces.size(), i + 3);
        const QJsonObject summary
            = QJsonDocument::fromJson(QByteArray::fromStdString(pieces[i + 1].bytes + pieces[i + 2].bytes))
                  .object();
        QCOMPARE(summary.value("code").toInt(), 10000);
        QCOMPARE(summary.value("data").toObject().value("answer").toString(), article);
        // The first summary piece alone is not a JSON object, so a client must join both halves
        // before parsing.
        QVERIFY(!QJsonDocument::fromJson(QByteArray::fromStdString(pieces[i + 1].bytes)).isObject());
    }
};

QTEST_GUILESS_MAIN(CopywriterTest)
#include "CopywriterTest.moc"

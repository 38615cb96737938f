/*
 * Checks three text helpers: splitIntoSegments, which cuts an article into segments at 。 and line
 * breaks, joins short pieces and never lets a piece exceed 149 UTF-16 units; replaceAll, which
 * reports how many places it changed; and leftWhole, which shortens text to a limit without ending
 * on half a surrogate pair. Each _data method builds rows whose columns the matching test method
 * fetches by name, so a new row must supply every column in the declared order.
 */
#include "ScriptText.h"

#include <QTest>

using namespace ScriptText;

namespace {

// Builds a run of length copies of c, so expected segment lengths can be read straight off the
// counts in each row.
QString run(QChar c, int length)
{
    return QString(length, c);
}

// The rows place it at index 148 or 2998, so a cut at 149 or 3000 units would fall between its two
// halves.
const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units

} // namespace

class TestScriptText : public QObject
{
    Q_OBJECT

private slots:
    void segments_data();
    void segments();
    void replacement_data();
    void replacement();
    void truncation_data();
    void truncation();
};

void TestScriptText::segments_data()
{
    QTest::addColumn<QString>("article");
    QTest::addColumn<QList<int>>("lengths");

    // With no 。 the cap alone decides: 400 units give 149, 149 and the remaining 400 - 298 = 102.
    QTest::newRow("a long run without 。") << run('a', 400) << QList<int>{149, 149, 102};
    // 150 units is one over the cap, so it splits as 149 + 1; the next row shows 149 is the
    // longest piece kept whole.
    QTest::newRow("exactly 150 is cut") << run('a', 150) << QList<int>{149, 1};
    QTest::newRow("149 stays whole") << run('a', 149) << QList<int>{149};
    // A 20-unit sentence stands alone, and the 5-unit one at the end stays separate because
    // nothing follows it.
    QTest::newRow("short last sentence")
        << run('a', 20) + QStringLiteral("。") + run('b', 5) + QStringLiteral("。") << QList<int>{20, 5};
    // The one-unit sentence 甲 joins the 14 units after it into a single 15-unit segment.
    QTest::newRow("one and fourteen join") << QStringLiteral("甲。") + run('b', 14) << QList<int>{15};
    QTest::newRow("two short sentences run together")
        << run('a', 6) + QStringLiteral("。") + run('b', 6) + QStringLiteral("。") << QList<int>{12};
    // Leading and trailing line breaks and the three 。 in a row add no empty segments: only the 16
    // and 20 runs remain.
    QTest::newRow("empty lines and repeated 。") << QStringLiteral("\n\n") + run('a', 16)
            + QStringLiteral("。。。\n\n\n") + run('b', 20)
            + QStringLiteral("\n") << QList<int>{16, 20};
    // Text made only of breaks yields an empty list, not one empty segment.
    QTest::newRow("nothing but breaks") << QStringLiteral("。\n。\n\n") << QList<int>{};
    // The emoji fills units 148 and 149; cutting at 149 would split it, so the first segment stops
    // at 148 and the second holds 2 + 50 = 52.
    QTest::newRow("surrogate pair at the 149 boundary")
        << run('a', 148) + emoji + run('b', 50) << QList<int>{148, 52};
    // The 10-unit piece is not joined to the 140 that follow, since together they would be 150,
    // over the cap.
    QTest::newRow("pending piece plus a long sentence")
        << run('a', 10) + QStringLiteral("。") + run('b', 140) << QList<int>{10, 140};
    // The 3-unit piece is emitted alone, then the 300 b's are cut as 149, 149 and 2.
    QTest::newRow("pending piece plus a cut sentence")
        << run('a', 3) + QStringLiteral("。") + run('b', 300) << QList<int>{3, 149, 149, 2};
}

void TestScriptText::segments()
{
    QFETCH(QString, article);
    QFETCH(QList<int>, lengths);
    const QStringList cut = splitIntoSegments(article);
    QList<int> seen;
    for (const QString &segment : cut)
        seen << int(segment.size());
    // The lengths are compared first; the content check that follows catches segments of the right
    // size taken from the wrong place.
    QCOMPARE(seen, lengths);
    // Nothing of the article is lost: only 。 and line breaks are dropped.
    QString kept = article;
    // 0x3002 is the ideographic full stop 。, the same character the rows use as a sentence break.
    kept.remove(QChar(0x3002)).remove(QLatin1Char('\n'));
    QCOMPARE(cut.join(QString()), kept);
    for (const QString &segment : cut) {
        QVERIFY(!segment.isEmpty());
        // No segment may end on a high surrogate or start on a low one, so no emoji straddles a
        // cut.
        QVERIFY(!segment.back().isHighSurrogate());
        QVERIFY(!segment.front().isLowSurrogate());
    }
}

void TestScriptText::replacement_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("count");
    // Matches are taken left to right without overlap: aaaa holds two, and aaa only one, leaving
    // the last a.
    QTest::newRow("aa in aaaa, from the left") << "aaaa"
                                               << "aa"
                                               << "b"
                                               << "bb" << 2;
    QTest::newRow("aa in aaa") << "aaa"
                               << "aa"
                               << "b"
                               << "ba" << 1;
    QTest::newRow("empty replacement deletes") << "敏感x敏感y"
                                               << "敏感"
                                               << ""
                                               << "xy" << 2;
    QTest::newRow("not found") << "abc"
                               << "z"
                               << "q"
                               << "abc" << 0;
    // An empty find text changes nothing and counts 0 rather than matching between every
    // character.
    QTest::newRow("empty find changes nothing") << "abc"
                                                << ""
                                                << "q"
                                                << "abc" << 0;
    // The inserted text is not searched again, so replacing a with aa in ab happens once and
    // cannot loop.
    QTest::newRow("replacement holds the find text") << "ab"
                                                     << "a"
                                                     << "aa"
                                                     << "aab" << 1;
    QTest::newRow("across lines") << "猫。\n猫"
                                  << "猫"
                                  << "狗狗"
                                  << "狗狗。\n狗狗" << 2;
}

void TestScriptText::replacement()
{
    QFETCH(QString, text);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, result);
    QFETCH(int, count);
    // Starting at -1 makes the count check fail if replaceAll never writes places.
    int places = -1;
    QCOMPARE(replaceAll(text, from, to, &places), result);
    QCOMPARE(places, count);
}

void TestScriptText::truncation_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cut");
    // These rows show articleMaxLength is 3000: 3500 units keep exactly the first 3000.
    QTest::newRow("3500 keeps the first 3000") << run('a', 3000) + run('b', 500) << run('a', 3000);
    QTest::newRow("3000 stays") << run('a', 3000) << run('a', 3000);
    // The emoji would occupy units 2999 and 3000, so keeping 3000 would end on its high half; the
    // cut falls back to 2999.
    QTest::newRow("no half pair at the end") << run('a', 2999) + emoji + run('b', 10) << run('a', 2999);
    // Here the emoji fills units 2998 and 2999 and ends exactly at 3000, so it is kept.
    QTest::newRow("a pair ending at 3000 stays")
        << run('a', 2998) + emoji + run('b', 10) << run('a', 2998) + emoji;
}

void TestScriptText::truncation()
{
    QFETCH(QString, text);
    QFETCH(QString, cut);
    QCOMPARE(leftWhole(text, articleMaxLength), cut);
}

QTEST_APPLESS_MAIN(TestScriptText)
#include "tst_scripttext.moc"

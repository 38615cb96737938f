/*
 * Checks two steps on the way from text to speech: ScriptRuns::split, which cuts a string into
 * runs, each tagged with a language code, and ChineseReading::readNumberAt, which reads a written
 * number at a position as spoken Mandarin and returns how many characters it consumed. Each
 * data-driven slot gets its rows from its _data twin through QFETCH. Results are flattened to
 * plain strings so that one QCOMPARE checks them whole.
 */
#include "ScriptRuns.h"
#include "ChineseReading.h"

#include <QtTest>

// What each voice is handed: a mixed sentence cut into runs of one script each, Chinese numbers
// and abbreviations written out as a Mandarin reader says them, emoji left unsaid.
class ScriptRunsTest : public QObject
{
    Q_OBJECT

private slots:
    void eachScriptGoesToItsVoice_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("runs"); // "language:text"
        QTest::newRow("Chinese alone") << QStringLiteral("夜里下起了雨，城市的灯亮了。")
                                       << QStringList{"cmn:夜里下起了雨，城市的灯亮了。"};
        QTest::newRow("an English word inside")
            << QStringLiteral("我们在Tokyo见面了。") << QStringList{"cmn:我们在", "en:Tokyo", "cmn:见面了。"};
        QTest::newRow("English words with spaces and punctuation")
            << QStringLiteral("他说：Hello, my friend！然后走了")
            << QStringList{"cmn:他说：", "en:Hello, my friend!", "cmn:然后走了"};
        // Punctuation after a non-Chinese run joins that run and is folded to ASCII (， to , and ！
        // to !). Chinese runs keep their full-width marks, and the emoji produces no run at all.
        QTest::newRow("kana, Cyrillic and an emoji")
            << QStringLiteral("こんにちは，小明！Привет 😀 朋友")
            << QStringList{"ja:こんにちは,", "cmn:小明！", "ru:Привет", "cmn:朋友"};
        QTest::newRow("katakana with its long mark")
            << QStringLiteral("我喜欢コーヒー") << QStringList{"cmn:我喜欢", "ja:コーヒー"};
        QTest::newRow("Arabic and Korean")
            << QStringLiteral("他说مرحبا，她说안녕하세요。")
            << QStringList{"cmn:他说", "ar:مرحبا,", "cmn:她说", "ko:안녕하세요."};
        QTest::newRow("Greek") << QStringLiteral("字母αβγ很美")
                               << QStringList{"cmn:字母", "el:αβγ", "cmn:很美"};
        QTest::newRow("a number after an English word stays English")
            << QStringLiteral("他买了iPhone 15和COVID-19疫苗")
            << QStringList{"cmn:他买了", "en:iPhone 15", "cmn:和", "en:COVID-19", "cmn:疫苗"};
        // Inside Chinese text, digits and a trailing Latin unit are spelled out and merge into the
        // surrounding Chinese run, so only one run remains.
        QTest::newRow("numbers in Chinese are read in Chinese")
            << QStringLiteral("2026年他跑了3.5km") << QStringList{"cmn:二〇二六年他跑了三点五公里"};
        // Full-width forms are folded: ２ is read as 二, and ＡＢＣ becomes an ASCII English run.
        QTest::newRow("full-width digits and letters")
            << QStringLiteral("第２章ＡＢＣ") << QStringList{"cmn:第二章", "en:ABC"};
        QTest::newRow("vs between Chinese words")
            << QStringLiteral("中国vs美国") << QStringList{"cmn:中国对美国"};
        // Input with nothing speakable yields an empty list, not a single empty run.
        QTest::newRow("emoji only") << QStringLiteral("😀🎉👍🏽") << QStringList{};
        QTest::newRow("punctuation only") << QStringLiteral("……！？") << QStringList{};
        // The runs carry no escaping, so <, > and & come back unchanged.
        QTest::newRow("markup characters reach the voice as text")
            << QStringLiteral("A<b>&c") << QStringList{"en:A<b>&c"};
    }
    void eachScriptGoesToItsVoice()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, runs);
        QStringList got;
        // Flattening each run to "language:text" lets one comparison check the count, the order
        // and the content together.
        for (const ScriptRuns::Run &run : ScriptRuns::split(text))
            got << run.language + QLatin1Char(':') + run.text;
        QCOMPARE(got, runs);
    }

    void numbersAreReadAsAMandarinReaderSaysThem_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("spoken");
        // These pairs contrast readings: 2026 alone is counted (两千零二十六), but before 年 it is read
        // digit by digit. A 2 before kg becomes 两. 10 is 十, while 115 keeps 一十. Phone numbers and
        // leading zeros such as 007 are read digit by digit.
        const QList<std::pair<const char16_t *, const char16_t *>> cases{{u"2026年", u"二〇二六年"},
            {u"3.5", u"三点五"}, {u"0.05", u"零点零五"}, {u"10", u"十"}, {u"15", u"十五"},
            {u"115", u"一百一十五"}, {u"2026", u"两千零二十六"}, {u"10005", u"一万零五"},
            {u"100000", u"十万"}, {u"120000000", u"一亿两千万"}, {u"1,200", u"一千二百"},
            {u"50%", u"百分之五十"}, {u"3.5%", u"百分之三点五"}, {u"-5℃", u"负五摄氏度"},
            {u"36.5°C", u"三十六点五摄氏度"}, {u"10:30", u"十点三十分"}, {u"8:05", u"八点零五分"},
            {u"9:00 pm", u"下午九点"}, {u"1/2", u"二分之一"}, {u"3-5", u"三到五"},
            {u"2026-12-18", u"二〇二六年十二月十八日"}, {u"13800138000", u"一三八〇〇一三八〇〇〇"},
            {u"007", u"〇〇七"}, {u"5km", u"五公里"}, {u"60 km/h", u"六十公里每小时"}, {u"2kg", u"两公斤"},
            {u"30min", u"三十分钟"}, {u"0", u"零"}};
        for (const auto &[written, spoken] : cases)
            QTest::newRow(qPrintable(QString::fromUtf16(written)))
                << QString::fromUtf16(written) << QString::fromUtf16(spoken);
    }
    void numbersAreReadAsAMandarinReaderSaysThem()
    {
        QFETCH(QString, written);
        QFETCH(QString, spoken);
        QString reading;
        // A row fails if nothing is read. For "5km", taken is 3 and the remainder is empty, so the
        // reading alone must equal 五公里.
        const qsizetype taken = ChineseReading::readNumberAt(written, 0, &reading);
        QVERIFY(taken > 0);
        // What the number did not take stays as written ("年" after a year).
        QCOMPARE(reading + written.mid(taken), spoken);
    }

    void aNumberEndsWhereItsWordsDo()
    {
        // A unit only counts when the Latin word ends with it; the rest is left to the caller.
        QString reading;
        // "5ms" is taken whole, 3 characters, and 很快 is left for the caller.
        QCOMPARE(ChineseReading::readNumberAt(QStringLiteral("5ms很快"), 0, &reading), 3);
        QCOMPARE(reading, QStringLiteral("五毫秒"));
        // "gram" is not a recognised ending, so only the digit is taken.
        QCOMPARE(ChineseReading::readNumberAt(QStringLiteral("5gram"), 0, &reading), 1);
        QCOMPARE(reading, QStringLiteral("五"));
        // With no digit at the start, 0 is returned; the reading is not checked.
        QCOMPARE(ChineseReading::readNumberAt(QStringLiteral("好"), 0, &reading), 0);
    }
};

// Runs the tests without constructing a QApplication. The .moc include supplies the meta-object
// code for the Q_OBJECT class defined in this .cpp file.
QTEST_APPLESS_MAIN(ScriptRunsTest)
#include "ScriptRunsTest.moc"

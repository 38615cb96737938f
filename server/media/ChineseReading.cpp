/*
 * Turns the numbers in a Chinese sentence into what a Mandarin reader says. readNumberAt reads the
 * digit run at one position and tries, in order, a date, a time, a fraction, then a plain number
 * with thousands separators or a decimal part. It then looks at what follows: a range, a percent
 * or per-mille sign, degrees, a unit or a measure word. Every branch builds its readings from
 * cardinal and digitByDigit. unitAt and meridiemAt only look past a number and report how many
 * characters they used, so the caller can add that to the length it returns.
 */
#include "ChineseReading.h"

#include <array>

namespace {

// Readings of 0 to 9, indexed by the digit's value; zero is 零 here, which digitByDigit swaps for
// 〇.
constexpr std::array<char16_t, 10> kDigit{
    u'零', u'一', u'二', u'三', u'四', u'五', u'六', u'七', u'八', u'九'};

// Bounds are checked here, so callers may probe one before the start or one past the end, as the
// sign and separator checks do.
bool isDigit(const QString &text, qsizetype at)
{
    return at >= 0 && at < text.size() && text.at(at) >= QLatin1Char('0') && text.at(at) <= QLatin1Char('9');
}

// Only Latin-script letters count, so a Chinese character right after "km" still ends the unit.
bool isLatinLetter(const QString &text, qsizetype at)
{
    return at >= 0 && at < text.size() && text.at(at).isLetter()
        && text.at(at).script() == QChar::Script_Latin;
}

// The run of ASCII digits at `at` (empty when there is none).
QStringView digitsAt(const QString &text, qsizetype at)
{
    qsizetype end = at;
    while (isDigit(text, end))
        ++end;
    return QStringView(text).mid(at, end - at);
}

// Runs longer than four digits read as 10000, above every month, day, hour and minute limit, so
// they fail those checks without converting a long run.
int value(QStringView digits)
{
    return digits.size() > 4 ? 10000 : digits.toInt();
}

// Units written after a number, longest first so that "km/h" wins over "km". Case matters:
// "M" and "m" are different units.
struct Unit
{
    const char16_t *written;
    const char16_t *spoken;
};
// Order matters for "km/h": '/' is not a letter, so "km" listed first would match its start and
// leave "/h" behind.
constexpr Unit kUnits[] = {{u"km/h", u"公里每小时"}, {u"km", u"公里"}, {u"kg", u"公斤"}, {u"cm", u"厘米"},
    {u"mm", u"毫米"}, {u"mg", u"毫克"}, {u"ml", u"毫升"}, {u"mL", u"毫升"}, {u"ms", u"毫秒"},
    {u"min", u"分钟"}, {u"kW", u"千瓦"}, {u"Hz", u"赫兹"}, {u"m", u"米"}, {u"g", u"克"}, {u"L", u"升"},
    {u"t", u"吨"}, {u"h", u"小时"}, {u"s", u"秒"}, {u"W", u"瓦"}, {u"V", u"伏"}};

// The unit written at `at` (right after a number, or after one space), ending where the Latin
// word ends; its reading and length, or nothing.
qsizetype unitAt(const QString &text, qsizetype at, QString *spoken)
{
    // One space is skipped and counted in the returned length: in "5 km", called at the space, it
    // returns 3, so the caller moves past "km".
    const qsizetype start = at < text.size() && text.at(at) == QLatin1Char(' ') ? at + 1 : at;
    for (const Unit &unit : kUnits) {
        const QStringView written(unit.written);
        if (QStringView(text).mid(start).startsWith(written)
            && !isLatinLetter(text, start + written.size())) {
            *spoken = QString::fromUtf16(unit.spoken);
            return start + written.size() - at;
        }
    }
    // Also 0 when more Latin letters follow a unit, as in "5kmph", so a word that merely starts
    // like a unit is not read as one.
    return 0;
}

// "am" / "pm" (with or without dots, either case) after a time: its Chinese word before it.
qsizetype meridiemAt(const QString &text, qsizetype at, QString *spoken)
{
    const qsizetype start = at < text.size() && text.at(at) == QLatin1Char(' ') ? at + 1 : at;
    // Matched in either case; the word is handed back so the caller can put it before the time, as
    // 下午 goes before 八点.
    for (const auto &[written, word] : {std::pair{u"a.m.", u"上午"}, std::pair{u"p.m.", u"下午"},
             std::pair{u"am", u"上午"}, std::pair{u"pm", u"下午"}}) {
        const QStringView w(written);
        if (QStringView(text).mid(start).startsWith(w, Qt::CaseInsensitive)
            && !isLatinLetter(text, start + w.size())) {
            *spoken = QString::fromUtf16(word);
            return start + w.size() - at;
        }
    }
    return 0;
}

// The digits after a decimal point, one by one.
QString decimals(QStringView digits)
{
    // Each digit is said on its own, with 零 for zero: "05" gives 零五, where cardinal would say 五.
    QString out;
    for (QChar c : digits)
        out += QChar(kDigit[size_t(c.unicode() - u'0')]);
    return out;
}

} // namespace

// Zero becomes 〇, as in 二〇二六. The index is the character minus '0', so only ASCII digits may be
// passed.
QString ChineseReading::digitByDigit(QStringView digits)
{
    QString out;
    for (QChar c : digits)
        out += c == QLatin1Char('0') ? QChar(u'〇') : QChar(kDigit[size_t(c.unicode() - u'0')]);
    return out;
}

// Leading zeros are dropped, keeping one for "0". Past sixteen digits there is no group word left,
// so the number is read digit by digit.
QString ChineseReading::cardinal(QStringView digits)
{
    while (digits.size() > 1 && digits.front() == QLatin1Char('0'))
        digits = digits.mid(1);
    if (digits.size() > 16)
        return digitByDigit(digits);
    if (digits == u"0")
        return QStringLiteral("零");
    static constexpr char16_t kSmall[] = {u'千', u'百', u'十', 0};
    static constexpr const char16_t *kLarge[] = {u"万亿", u"亿", u"万", u""};
    QString out;
    bool zero = false; // a zero to say before the next digit that is not one
    // Groups of four take 万亿, 亿, 万 or nothing by their place from the right: six digits make two
    // groups, the first "10" padded to "0010".
    const qsizetype groups = (digits.size() + 3) / 4;
    for (qsizetype g = 0; g < groups; ++g) {
        // Groups of four from the right; the first may be shorter.
        const qsizetype end = digits.size() - (groups - 1 - g) * 4;
        const QStringView group = digits.mid(std::max<qsizetype>(0, end - 4), std::min<qsizetype>(4, end));
        const QString padded = QString(4 - group.size(), QLatin1Char('0')) + group.toString();
        bool any = false;
        for (int p = 0; p < 4; ++p) {
            const int d = padded.at(p).unicode() - u'0';
            if (d == 0) {
                // A zero is voiced only after some digit was said and only before the next nonzero
                // one, so a run of zeros gives one 零 and trailing zeros none: 10005 gives 一万零五.
                zero = zero || !out.isEmpty();
                continue;
            }
            if (zero)
                out += QChar(u'零');
            zero = false;
            any = true;
            out += QChar(kDigit[size_t(d)]);
            if (kSmall[p])
                out += QChar(kSmall[p]);
        }
        // A group of only zeros takes no 万 or 亿: 100000 gives 一十万 here, then 十万 below.
        if (any)
            out += QString::fromUtf16(kLarge[4 - groups + g]);
    }
    // Said as 十五 and 十万, not 一十五; 两千 and 两万 rather than 二千 (but 十二万).
    if (out.startsWith(QStringLiteral("一十")))
        out.remove(0, 1);
    // Worked case: 2026 comes out of the loop as 二千零二十六 and becomes 两千零二十六; in 十二万 the 二 follows 十
    // and stays.
    for (qsizetype i = 0; i + 1 < out.size(); ++i) {
        if (out.at(i) == QChar(u'二') && QStringView(u"千万亿").contains(out.at(i + 1))
            && (i == 0 || out.at(i - 1) != QChar(u'十')))
            out[i] = QChar(u'两');
    }
    return out;
}

QString ChineseReading::abbreviation(QStringView word)
{
    // Only vs and etc, with or without a dot and in any case; anything else gives an empty text.
    if (word.compare(u"vs", Qt::CaseInsensitive) == 0 || word.compare(u"vs.", Qt::CaseInsensitive) == 0)
        return QStringLiteral("对");
    if (word.compare(u"etc", Qt::CaseInsensitive) == 0 || word.compare(u"etc.", Qt::CaseInsensitive) == 0)
        return QStringLiteral("等等");
    return QString();
}

qsizetype ChineseReading::readNumberAt(const QString &text, qsizetype from, QString *spoken)
{
    qsizetype at = from;
    QString sign;
    // A minus sign only where no number or word stands before it ("3-5" is a range).
    if (at < text.size() && (text.at(at) == QLatin1Char('-') || text.at(at) == QChar(u'−'))
        && isDigit(text, at + 1) && !isDigit(text, at - 1) && !isLatinLetter(text, at - 1)) {
        // "-3" gives 负三. In "A-3" or "2-3" the dash is not a sign, and the range check further
        // down handles the second case.
        sign = QStringLiteral("负");
        ++at;
    }
    const QStringView whole = digitsAt(text, at);
    // Returns 0 here even when a minus sign was seen, because a sign with no digits is not a
    // number.
    if (whole.isEmpty())
        return 0;
    at += whole.size();
    QString out;
    const auto follows = [&](qsizetype i, QChar c) { return i < text.size() && text.at(i) == c; };

    // A date: 2026-12-18, 2026/12/18 or 2026.12.18.
    if (whole.size() == 4 && (follows(at, u'-') || follows(at, u'/') || follows(at, u'.'))) {
        // Both separators must match: "2026-12-18" gives 二〇二六年十二月十八日 over 10 characters. When the
        // text itself has 日 next, it is left to be read as written, not doubled.
        const QChar separator = text.at(at);
        const QStringView month = digitsAt(text, at + 1);
        const qsizetype dayAt = at + 1 + month.size();
        const QStringView day = follows(dayAt, separator) ? digitsAt(text, dayAt + 1) : QStringView();
        if (month.size() >= 1 && month.size() <= 2 && value(month) >= 1 && value(month) <= 12
            && day.size() >= 1 && day.size() <= 2 && value(day) >= 1 && value(day) <= 31
            && !isDigit(text, dayAt + 1 + day.size())) {
            *spoken = digitByDigit(whole) + QStringLiteral("年") + cardinal(month) + QStringLiteral("月")
                + cardinal(day) + (follows(dayAt + 1 + day.size(), u'日') ? QString() : QStringLiteral("日"));
            return dayAt + 1 + day.size() - from;
        }
    }
    // A time: 10:30, 8:05:20, with am/pm after it.
    if (whole.size() <= 2 && value(whole) <= 24 && follows(at, u':') && digitsAt(text, at + 1).size() == 2
        && value(digitsAt(text, at + 1)) < 60) {
        // "8:05 pm" gives 下午八点零五分 over 7 characters. Hour 2 is said 两点, and ":00" minutes are not
        // said.
        const QStringView minutes = digitsAt(text, at + 1);
        at += 3;
        out = (whole == u"2" || whole == u"02" ? QStringLiteral("两") : cardinal(whole))
            + QStringLiteral("点");
        if (minutes != u"00")
            out += (minutes.front() == QLatin1Char('0') ? QStringLiteral("零") : QString())
                + cardinal(minutes) + QStringLiteral("分");
        if (follows(at, u':') && digitsAt(text, at + 1).size() == 2) {
            out += cardinal(digitsAt(text, at + 1)) + QStringLiteral("秒");
            at += 3;
        }
        QString meridiem;
        at += meridiemAt(text, at, &meridiem);
        *spoken = sign + meridiem + out;
        return at - from;
    }
    // A fraction: 1/2 is 二分之一.
    if (follows(at, u'/') && !digitsAt(text, at + 1).isEmpty()
        && !follows(at + 1 + digitsAt(text, at + 1).size(), u'/')
        && digitsAt(text, at + 1).toLongLong() != 0) {
        // The denominator is said first, so "3/4" is 四分之三. A zero denominator or a second slash,
        // as in "1/2/3", leaves the number to the plain reading.
        const QStringView below = digitsAt(text, at + 1);
        *spoken = sign + cardinal(below) + QStringLiteral("分之") + cardinal(whole);
        return at + 1 + below.size() - from;
    }
    QString digits = whole.toString();
    // Thousands separators: 1,000,000.
    if (whole.size() <= 3) {
        // Only after a first group of up to three digits, and only exactly three digits after each
        // comma: "1,000,000" collects 1000000, while "1,00" stops at 1.
        while (follows(at, u',') && digitsAt(text, at + 1).size() == 3) {
            digits += digitsAt(text, at + 1);
            at += 4;
        }
    }
    // A decimal part wins: "3.05" gives 三点零五. Otherwise four digits before 年, more than nine
    // digits or a leading zero ("007" as 〇〇七) go digit by digit, and the rest are counted.
    if (follows(at, u'.') && isDigit(text, at + 1)) {
        const QStringView fraction = digitsAt(text, at + 1);
        out = cardinal(digits) + QStringLiteral("点") + decimals(fraction);
        at += 1 + fraction.size();
    } else if ((digits.size() == 4 && follows(at, u'年')) || digits.size() > 9
        || (digits.size() > 1 && digits.front() == QLatin1Char('0'))) {
        // Years, telephone numbers and codes.
        out = digitByDigit(digits);
    } else {
        out = cardinal(digits);
    }
    out.prepend(sign);
    // A range: 3-5 and 3~5 are 三到五.
    if ((follows(at, u'-') || follows(at, u'~') || follows(at, u'～') || follows(at, u'–'))
        && isDigit(text, at + 1)) {
        // The second number is read by this same function, so it keeps its own unit: "3-5km" gives
        // 三到五公里.
        QString rest;
        const qsizetype more = readNumberAt(text, at + 1, &rest);
        *spoken = out + QStringLiteral("到") + rest;
        return at + 1 + more - from;
    }
    if (follows(at, u'%') || follows(at, u'％')) {
        *spoken = QStringLiteral("百分之") + out;
        return at + 1 - from;
    }
    if (follows(at, u'‰')) {
        *spoken = QStringLiteral("千分之") + out;
        return at + 1 - from;
    }
    if (follows(at, u'℃') || (follows(at, u'°') && follows(at + 1, u'C'))) {
        *spoken = out + QStringLiteral("摄氏度");
        // ℃ is one character and "°C" is two, so the length counts one or two.
        return at + (follows(at, u'℃') ? 1 : 2) - from;
    }
    if (follows(at, u'°')) {
        *spoken = out + QStringLiteral("度");
        return at + 1 - from;
    }
    // Two of something is 两: 两公里, 两个.
    const auto counted = [&](const QString &reading) {
        // Only a reading of exactly 二 changes: 2个 gives 两 while 12个 stays 十二. The measure word
        // itself is not consumed.
        return reading == QStringLiteral("二") ? QStringLiteral("两") : reading;
    };
    QString unit;
    if (const qsizetype length = unitAt(text, at, &unit)) {
        *spoken = counted(out) + unit;
        return at + length - from;
    }
    *spoken = at < text.size() && QStringView(u"个位只条本张次天件头匹辆把双对岁周层").contains(text.at(at))
        ? counted(out)
        : out;
    return at - from;
}

/*
 * Cuts text into runs, each tagged with the language of the voice that reads it. `split` first
 * folds full-width Latin letters and digits to ASCII. It then walks the text one code point at a
 * time. Silent characters are dropped. A number goes to the foreign run just before it, or is
 * spelled out in Chinese through ChineseReading. Latin words are taken whole and may become a
 * Chinese reading of an abbreviation. Any other letter joins a run of its script's language, and
 * punctuation and spaces follow the run before them. A last pass trims whitespace, drops runs with
 * nothing to say and joins neighbours of one language.
 */
#include "ScriptRuns.h"

#include "ChineseReading.h"

namespace {

// Full-width Latin letters and digits as their ASCII forms; Chinese punctuation stays.
QString folded(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        // The three ranges are full-width digits, capitals and small letters; subtracting 0xfee0
        // lands each on its ASCII form, e.g. 0xff11 (full-width one) becomes 0x31, '1'.
        if ((u >= 0xff10 && u <= 0xff19) || (u >= 0xff21 && u <= 0xff3a) || (u >= 0xff41 && u <= 0xff5a))
            c = QChar(char16_t(u - 0xfee0));
    }
    return out;
}

// Pictographs, emoji and what joins or varies them, and characters nobody can say.
bool isSilent(char32_t code)
{
    const QChar::Category category = QChar::category(code);
    // The ranges cover the pictograph and symbol blocks, the variation selectors and the combining
    // keycap; the categories catch format characters such as joiners, controls, private-use, lone
    // surrogates and unassigned code points.
    return code >= 0x1f000 || (code >= 0x2600 && code <= 0x27bf) || (code >= 0x2b00 && code <= 0x2bff)
        || (code >= 0xfe00 && code <= 0xfe0f) || code == 0x20e3 || category == QChar::Other_Format
        || category == QChar::Other_PrivateUse || category == QChar::Other_Control
        || category == QChar::Other_Surrogate || category == QChar::Other_NotAssigned;
}

// The language whose voice reads a letter of this script; empty for punctuation, spaces,
// digits and marks (they go with their neighbours), "-" for a script no voice reads.
QString languageOf(char32_t code)
{
    switch (QChar::script(code)) {
    case QChar::Script_Han:
        return ScriptRuns::mandarin;
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
        return QStringLiteral("ja");
    case QChar::Script_Hangul:
        return QStringLiteral("ko");
    case QChar::Script_Arabic:
        return QStringLiteral("ar");
    case QChar::Script_Cyrillic:
        return QStringLiteral("ru");
    case QChar::Script_Greek:
        return QStringLiteral("el");
    case QChar::Script_Hebrew:
        return QStringLiteral("he");
    case QChar::Script_Thai:
        return QStringLiteral("th");
    case QChar::Script_Devanagari:
        return QStringLiteral("hi");
    case QChar::Script_Bengali:
        return QStringLiteral("bn");
    case QChar::Script_Tamil:
        return QStringLiteral("ta");
    case QChar::Script_Georgian:
        return QStringLiteral("ka");
    case QChar::Script_Armenian:
        return QStringLiteral("hy");
    case QChar::Script_Latin:
        // Only Latin letters start an English run; other Latin-script characters are handled like
        // punctuation.
        return QChar::isLetter(code) ? QStringLiteral("en") : QString();
    case QChar::Script_Common:
    case QChar::Script_Inherited:
        return QString();
    default:
        // A letter of any unlisted script gets "-", which `split` skips.
        return QChar::isLetter(code) ? QStringLiteral("-") : QString();
    }
}

bool isAsciiDigit(const QString &text, qsizetype at)
{
    return at >= 0 && at < text.size() && text.at(at) >= QLatin1Char('0') && text.at(at) <= QLatin1Char('9');
}

bool isLatin(const QString &text, qsizetype at)
{
    return at >= 0 && at < text.size() && text.at(at).isLetter()
        && text.at(at).script() == QChar::Script_Latin;
}

// Chinese punctuation as a foreign voice knows it.
QString foreignPunctuation(QChar c)
{
    // Each mark becomes its ASCII form with spacing around it, e.g. '，' becomes ", "; any
    // character not listed comes back unchanged.
    static constexpr std::pair<char16_t, const char *> kMarks[]
        = {{u'，', ", "}, {u'、', ", "}, {u'。', ". "}, {u'！', "! "}, {u'？', "? "}, {u'；', "; "},
            {u'：', ": "}, {u'（', " ("}, {u'）', ") "}, {u'“', " \""}, {u'”', "\" "}, {u'…', "... "}};
    for (const auto &[mark, ascii] : kMarks) {
        if (c == QChar(mark))
            return QString::fromLatin1(ascii);
    }
    return QString(c);
}

} // namespace

QList<ScriptRuns::Run> ScriptRuns::split(const QString &input)
{
    const QString text = folded(input);
    QList<Run> runs;
    // Pieces of the same language as the last run are added to it, so consecutive pieces form one
    // run.
    const auto append = [&](const QString &language, const QString &piece) {
        if (!runs.isEmpty() && runs.last().language == language)
            runs.last().text += piece;
        else
            runs << Run{language, piece};
    };
    // Whether the text just before `at` ends a foreign word, at most one space or hyphen before it.
    const auto afterForeignWord = [&] {
        // A Mandarin run before the number never counts, so a number after Chinese is read in
        // Chinese.
        if (runs.isEmpty() || runs.last().language == mandarin)
            return false;
        const QString &last = runs.last().text;
        qsizetype end = last.size();
        // For example, a last run "iPhone " steps back over the space to 'e', a letter, so the
        // number that follows is English.
        if (end > 0 && (last.at(end - 1) == QLatin1Char(' ') || last.at(end - 1) == QLatin1Char('-')))
            --end;
        return end > 0 && last.at(end - 1).isLetterOrNumber();
    };
    for (qsizetype i = 0; i < text.size();) {
        char32_t code = text.at(i).unicode();
        qsizetype length = 1;
        // A surrogate pair is joined into one code point, so an emoji above 0xffff is tested whole
        // and both halves are skipped together.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            length = 2;
        }
        if (isSilent(code)) {
            i += length;
            continue;
        }
        // A minus sign counts only before a digit and not after a digit or letter, so "3-5" and
        // "A-1" are not read as negatives.
        const bool minus = (code == '-' || code == 0x2212) && isAsciiDigit(text, i + 1)
            && !isAsciiDigit(text, i - 1) && !text.at(std::max<qsizetype>(0, i - 1)).isLetter();
        if (isAsciiDigit(text, i) || minus) {
            if (afterForeignWord()) {
                // Digits with the separators inside a number, as the foreign voice reads them.
                qsizetype end = i;
                // A separator is taken only when a digit follows it: in "v2.5." the run gets "2.5"
                // and the final dot stays behind.
                while (isAsciiDigit(text, end)
                    || (end + 1 < text.size() && QStringView(u".,:/").contains(text.at(end))
                        && isAsciiDigit(text, end + 1)))
                    ++end;
                append(runs.last().language, text.mid(i, end - i));
                i = end;
                continue;
            }
            QString spoken;
            // The return value is how many characters were read. When it is zero the digit falls
            // through; its script is Common, so it joins the previous run as punctuation.
            const qsizetype taken = ChineseReading::readNumberAt(text, i, &spoken);
            if (taken > 0) {
                append(mandarin, spoken);
                i += taken;
                continue;
            }
        }
        const QString language = languageOf(code);
        if (language == QLatin1String("en")) {
            // The whole word, with the apostrophes and dots inside it (don't, a.m.).
            const auto inWord = [&](qsizetype at) {
                if (at >= text.size())
                    return false;
                // Non-spacing marks keep letters written with combining accents inside the word.
                if (isLatin(text, at) || text.at(at).category() == QChar::Mark_NonSpacing)
                    return true;
                // An apostrophe or dot belongs to the word only between two Latin letters, so the
                // last dot of "a.m." is left outside.
                return QStringView(u"'’.").contains(text.at(at)) && isLatin(text, at - 1)
                    && isLatin(text, at + 1);
            };
            qsizetype end = i;
            while (inWord(end))
                ++end;
            // One trailing dot is offered to the abbreviation lookup so "a.m." can match whole.
            // When there is no Chinese reading, the dot is not consumed.
            const qsizetype withDot = end < text.size() && text.at(end) == QLatin1Char('.') ? end + 1 : end;
            const QString chinese = runs.isEmpty() || runs.last().language == mandarin
                ? ChineseReading::abbreviation(QStringView(text).mid(i, withDot - i))
                : QString();
            if (!chinese.isEmpty()) {
                append(mandarin, chinese);
                i = withDot;
            } else {
                append(language, text.mid(i, end - i));
                i = end;
            }
            continue;
        }
        const QString piece = text.mid(i, length);
        i += length;
        if (language == QLatin1String("-"))
            continue;
        if (!language.isEmpty()) {
            append(language, piece);
        } else if (!runs.isEmpty()) {
            // Punctuation, spaces and marks go with what they follow.
            runs.last().text += runs.last().language == mandarin ? piece : foreignPunctuation(piece.front());
        }
    }
    QList<Run> spoken;
    for (Run &run : runs) {
        // This trims and collapses whitespace, including the spaces that foreignPunctuation added.
        run.text = run.text.simplified();
        const bool sayable
            = std::any_of(run.text.cbegin(), run.text.cend(), [](QChar c) { return c.isLetterOrNumber(); });
        if (!sayable)
            continue;
        // Dropping an unsayable run can leave two runs of one language side by side; they are
        // joined with a space.
        if (!spoken.isEmpty() && spoken.last().language == run.language)
            spoken.last().text += QLatin1Char(' ') + run.text;
        else
            spoken << run;
    }
    return spoken;
}

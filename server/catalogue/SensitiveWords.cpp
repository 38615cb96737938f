/*
 * Finds listed words in a text even when spaces or invisible characters split them, a fold table
 * changes their characters, or their letter case differs. The words and the text pass through the
 * same folding: drop ignorable characters, map through the fold table, then case-fold. The search
 * runs on the folded text, and per-unit start and end offsets map each hit back to the written
 * span.
 */
#include "SensitiveWords.h"

#include <QFile>

namespace {

// The data file's lines, without notes and blank lines.
QStringList dataLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        // Lines are trimmed first, so an indented # line is a note too; a missing file gives no
        // lines and so no words.
        if (!trimmed.isEmpty() && !trimmed.startsWith(QLatin1Char('#')))
            lines << trimmed;
    }
    return lines;
}

QHash<char32_t, char32_t> seedFolds()
{
    QHash<char32_t, char32_t> folds;
    for (const QString &line : dataLines(QStringLiteral(":/seed/sensitive_folds.txt"))) {
        const QList<uint> codes = line.toUcs4();
        // A fold line holds exactly three code points, source, space, target; lines of any other
        // shape are skipped.
        if (codes.size() == 3 && QChar::isSpace(codes.at(1)))
            folds.insert(codes.at(0), codes.at(2));
    }
    return folds;
}

// Characters a reader does not see, or sees only as a gap: they can sit inside a word.
bool ignorable(char32_t code)
{
    const QChar::Category category = QChar::category(code);
    return QChar::isSpace(code) || category == QChar::Other_Format || category == QChar::Other_Control;
}

} // namespace

SensitiveWords::SensitiveWords()
    : SensitiveWords(dataLines(QStringLiteral(":/seed/sensitive_words.txt")), seedFolds())
{ }

SensitiveWords::SensitiveWords(const QStringList &words, const QHash<char32_t, char32_t> &folds)
    : m_folds(folds)
{
    for (const QString &word : words) {
        const QString key = folded(word, nullptr, nullptr);
        // Words that fold to nothing, or to a word already listed, are dropped.
        if (!key.isEmpty() && !m_words.contains(key))
            m_words << key;
    }
}

// The text without ignorable characters, folded; (*from)[i] and (*to)[i] are where the
// character of its unit i starts and ends in the text.
QString SensitiveWords::folded(const QString &text, QList<qsizetype> *from, QList<qsizetype> *to) const
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype start = i;
        char32_t code = text.at(i).unicode();
        if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        ++i;
        if (ignorable(code))
            continue;
        // The fold table applies first, and case folding then applies to its result.
        code = QChar::toCaseFolded(m_folds.value(code, code));
        const qsizetype units = QChar::requiresSurrogates(code) ? 2 : 1;
        if (units == 2) {
            out += QChar(QChar::highSurrogate(code));
            out += QChar(QChar::lowSurrogate(code));
        } else {
            out += QChar(char16_t(code));
        }
        for (qsizetype k = 0; k < units && from; ++k) {
            *from << start;
            *to << i;
        }
    }
    return out;
}

QStringList SensitiveWords::find(const QString &text) const
{
    QList<qsizetype> from;
    QList<qsizetype> to;
    const QString plain = folded(text, &from, &to);
    QStringList found;
    for (const QString &word : m_words) {
        for (qsizetype at = plain.indexOf(word); at >= 0; at = plain.indexOf(word, at + 1)) {
            const qsizetype start = from.at(at);
            // Example: in "A", zero-width space, "b", the word "ab" matches at 0 with from [0,2]
            // and to [1,3], so the written span is text.mid(0, 3), the hidden character included.
            const QString written = text.mid(start, to.at(at + word.size() - 1) - start);
            if (!found.contains(written))
                found << written;
        }
    }
    return found;
}

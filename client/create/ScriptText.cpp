/*
 * Cuts an article into narration segments in two passes. pieces() splits by line and at "。", and
 * it cuts any sentence of 150 units or more into pieces of at most 149. splitIntoSegments() then
 * joins short pieces until they reach 15 units. Every cut goes through leftWhole, which steps back
 * one unit instead of splitting a surrogate pair. replaceAll is a literal, non-overlapping
 * replacement that counts its places.
 */
#include "ScriptText.h"

namespace ScriptText {

QString leftWhole(const QString &text, qsizetype length)
{
    if (length >= text.size())
        return text;
    // length is below text.size() here, so text.at(length) exists. When units 148 and 149 form a
    // pair, a cut at 149 keeps 148 units.
    if (length > 0 && text.at(length - 1).isHighSurrogate() && text.at(length).isLowSurrogate())
        --length;
    return text.left(length);
}

namespace {

// Sentences and the pieces of long sentences, in article order.
QStringList pieces(const QString &article)
{
    QStringList found;
    const QStringList lines = article.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QStringList sentences = line.split(QChar(0x3002)); // 。
        for (QString sentence : sentences) {
            // Empty sentences, from blank lines or from "。" at the end of a line or twice in a
            // row, are dropped.
            if (sentence.size() < frameTextMaxLength) {
                if (!sentence.isEmpty())
                    found << sentence;
                continue;
            }
            while (!sentence.isEmpty()) {
                if (sentence.size() < frameTextMaxLength) {
                    found << sentence;
                    break;
                }
                // A sentence of 320 units becomes pieces of 149, 149 and 22, or one unit less
                // where a pair sits at a cut.
                const QString piece = leftWhole(sentence, frameTextMaxLength - 1);
                found << piece;
                sentence.remove(0, piece.size());
            }
        }
    }
    return found;
}

} // namespace

QStringList splitIntoSegments(const QString &article)
{
    QStringList segments;
    QString pending;
    for (const QString &piece : pieces(article)) {
        const QString combined = pending + piece;
        // Pieces of 10, 3 and 40 units: 10 waits, 13 waits, and 53 becomes one segment.
        if (combined.size() < segmentMinLength) {
            pending = combined;
        } else if (combined.size() < frameTextMaxLength) {
            segments << combined;
            pending.clear();
        } else {
            // Only a waiting short text plus a long piece gets here; both stay, each on its own.
            if (!pending.isEmpty())
                segments << pending;
            segments << piece;
            pending.clear();
        }
    }
    // Leftover short text becomes the last segment, even if it is under 15 units.
    if (!pending.isEmpty())
        segments << pending;
    return segments;
}

QString replaceAll(const QString &text, const QString &from, const QString &to, int *count)
{
    int places = 0;
    QString result;
    if (from.isEmpty()) {
        result = text;
    } else {
        qsizetype start = 0;
        // Each search starts where the last match ended, so "aaa" with "aa" is replaced once.
        for (qsizetype at = text.indexOf(from); at >= 0; at = text.indexOf(from, start)) {
            result += QStringView(text).mid(start, at - start);
            result += to;
            start = at + from.size();
            ++places;
        }
        result += QStringView(text).mid(start);
    }
    if (count)
        *count = places;
    return result;
}

} // namespace ScriptText

#pragma once

#include <QString>
#include <QStringList>

// The text rules of the article and its segments. Lengths are UTF-16 code units; no cut
// leaves half of a surrogate pair behind.
namespace ScriptText {

inline constexpr int articleMaxLength = 3000;
// Segments stay shorter than this; a long sentence is cut into pieces of at most 149.
inline constexpr int frameTextMaxLength = 150;
inline constexpr int segmentMinLength = 15;

// Cuts the article into narration segments: lines, then sentences at "。" (dropped), long
// sentences into pieces, short pieces joined until they reach the minimum length.
QStringList splitIntoSegments(const QString &article);

// The first `length` units of `text`, one less when the cut would split a surrogate pair.
QString leftWhole(const QString &text, qsizetype length);

// Replaces every occurrence of `from`, counted from the left without overlaps; `count`
// receives the number of places changed. An empty `from` changes nothing.
QString replaceAll(const QString &text, const QString &from, const QString &to, int *count);

} // namespace ScriptText

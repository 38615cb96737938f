/*
 * Holds the review's segments and exposes each one's fields to QML under role names. Changes go
 * through reset, remove and the header's change templates, so views are told about every change.
 * markedText builds the styled text a card shows, with the sensitive words in colour; it is
 * computed again on each read of the role.
 */
#include "ScriptSegmentModel.h"

#include <QList>

int ScriptSegmentModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_segments.size());
}

QVariant ScriptSegmentModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_segments.size())
        return {};
    const ScriptSegment &segment = m_segments.at(index.row());
    switch (role) {
    case TextRole:
        return segment.text;
    case MarkedTextRole:
        return markedText(segment.text, segment.words);
    case EditingRole:
        return segment.editing;
    case SensitiveRole:
        return segment.isSensitive;
    case TextHeightRole:
        return segment.textHeight;
    case WarningHeightRole:
        return segment.warningHeight;
    case CardHeightRole:
        return segment.cardHeight;
    default:
        return {};
    }
}

QHash<int, QByteArray> ScriptSegmentModel::roleNames() const
{
    return {{TextRole, "text"}, {MarkedTextRole, "markedText"}, {EditingRole, "editing"},
        {SensitiveRole, "sensitive"}, {TextHeightRole, "textHeight"}, {WarningHeightRole, "warningHeight"},
        {CardHeightRole, "cardHeight"}};
}

void ScriptSegmentModel::reset(QList<ScriptSegment> segments)
{
    beginResetModel();
    m_segments = std::move(segments);
    endResetModel();
}

void ScriptSegmentModel::remove(int row)
{
    if (row < 0 || row >= m_segments.size())
        return;
    // Removing only this row lets the view drop one card instead of rebuilding the list.
    beginRemoveRows({}, row, row);
    m_segments.removeAt(row);
    endRemoveRows();
}

QString ScriptSegmentModel::markedText(const QString &text, const QStringList &words)
{
    // Which units belong to a sensitive word; the text itself is escaped piece by piece.
    QList<bool> marked(text.size(), false);
    for (const QString &word : words) {
        // indexOf with an empty word matches at every position, and a step of zero units would
        // never move on.
        if (word.isEmpty())
            continue;
        // The search resumes after each match, so "aaa" with the word "aa" marks only units 0 and
        // 1. A different word can still mark units that overlap.
        for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + word.size())) {
            for (qsizetype i = at; i < at + word.size(); ++i)
                marked[i] = true;
        }
    }
    QString html;
    qsizetype start = 0;
    // Runs of equally marked units become pieces. For "ab敏感cd" with the word "敏感", the pieces are
    // "ab", the coloured "敏感" and "cd".
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && marked.at(end) == marked.at(start))
            ++end;
        // Marks are computed on the raw text, so escaping happens per piece. Newlines become
        // "<br>" only after escaping, so the tag is not escaped itself.
        QString piece = text.mid(start, end - start).toHtmlEscaped();
        piece.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        html += marked.at(start) ? QStringLiteral("<font color=\"#FF375A\">%1</font>").arg(piece) : piece;
        start = end;
    }
    return html;
}

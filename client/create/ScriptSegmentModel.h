#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// One card of the segment review.
struct ScriptSegment
{
    QString text;
    bool editing = false;
    QString description;
    bool isSensitive = false;
    QStringList words;
    qreal textHeight = 0;
    qreal warningHeight = 0;
    qreal cardHeight = 0;
};

// The segments of the review page as a list the cards are drawn from.
class ScriptSegmentModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role {
        TextRole = Qt::UserRole + 1,
        MarkedTextRole, // the text as styled text, its sensitive words coloured
        EditingRole,
        SensitiveRole,
        TextHeightRole,
        WarningHeightRole,
        CardHeightRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ScriptSegment> &segments() const { return m_segments; }
    void reset(QList<ScriptSegment> segments);
    // Changes one segment and redraws its card (unless `redraw` is false).
    template <typename Change> void change(int row, Change &&how, bool redraw = true)
    {
        if (row < 0 || row >= m_segments.size())
            return;
        how(m_segments[row]);
        if (redraw)
            emit dataChanged(index(row), index(row));
    }
    // Changes every segment and redraws all cards.
    template <typename Change> void changeAll(Change &&how)
    {
        for (ScriptSegment &segment : m_segments)
            how(segment);
        if (!m_segments.isEmpty())
            emit dataChanged(index(0), index(int(m_segments.size()) - 1));
    }
    void remove(int row);

    // The text as styled text with every occurrence of each word in the sensitive colour.
    static QString markedText(const QString &text, const QStringList &words);

private:
    QList<ScriptSegment> m_segments;
};

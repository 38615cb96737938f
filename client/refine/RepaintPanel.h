#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQmlIntegration/qqmlintegration.h>

// The candidate pictures of one frame: which are still being painted and which are new, the
// highlighted one with its preview, and making one the frame's picture ("确认使用").
// Candidates are held only while the panel is open; identifiers go back exactly as received.
class RepaintPanel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(RepaintPanelController)

    // The frame, by its detail_id as text; the record is taken from AppModel.workFrames once
    // and stays fixed for the panel's life.
    Q_PROPERTY(QString detailId READ detailId WRITE setDetailId NOTIFY frameChanged)
    // What the tiles draw: {picture, kindName, painting, isNew}, one per candidate in order.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY candidatesChanged)
    Q_PROPERTY(int count READ count NOTIFY candidatesChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectionChanged)
    // The kind name and the preview of the highlighted candidate, else of the frame itself.
    Q_PROPERTY(QString kindName READ kindName NOTIFY selectionChanged)
    Q_PROPERTY(QString preview READ preview NOTIFY selectionChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    // The values of set_type for /api/video/setWorksDetailRepaint.
    enum SetType { DeleteFrame = 1, RestoreFrame = 2, MarkSeen = 3, UsePicture = 4 };
    Q_ENUM(SetType)

    explicit RepaintPanel(QObject *parent = nullptr);

    // Still being painted: painting_status 0 or 1.
    static bool isPainting(const QVariantMap &candidate);

    QString detailId() const { return m_detailId; }
    void setDetailId(const QString &id);
    QVariantMap frame() const { return m_frame; }
    QVariantList candidates() const { return m_candidates; }
    QVariantList tiles() const;
    int count() const { return static_cast<int>(m_candidates.size()); }
    int selectedIndex() const { return m_selectedIndex; }
    QString kindName() const;
    QString preview() const;
    bool busy() const { return m_busy > 0; }

    // Starts afresh: nothing highlighted, no candidates, then fetchRepaints().
    Q_INVOKABLE void open();
    Q_INVOKABLE void fetchRepaints();
    // A tile: a new candidate is marked seen (and highlighted once the service agrees);
    // any other one is highlighted at once.
    Q_INVOKABLE void tap(int index);
    // The arrow keys: a tap on the neighbouring tile.
    Q_INVOKABLE void step(int delta);
    // "确认使用": the highlighted candidate becomes the frame's picture; nothing without one.
    Q_INVOKABLE void confirm();
    void setRepaint(int index, SetType type);

signals:
    void frameChanged();
    void candidatesChanged();
    void selectionChanged();
    void busyChanged();
    // A picture was chosen: the panel closes.
    void closeRequested();

private:
    QVariantMap selected() const;
    void select(int index);
    void setBusy(bool busy);

    QString m_detailId;
    QVariantMap m_frame;
    QVariantList m_candidates;
    int m_selectedIndex = -1;
    int m_busy = 0;
};

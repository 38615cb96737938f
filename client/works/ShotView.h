#pragma once

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQmlIntegration/qqmlintegration.h>

class FileSaver;

// The shot page: the frames not deleted, the one shown (placed once on the frame asked for),
// the arrows, the state line, and save-or-open of the shown picture. A frame that is not among
// the visible ones leaves the page empty (currentIndex -1); a list that shrinks moves the page
// to its last frame.
class ShotView : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString detailId READ detailId WRITE setDetailId NOTIFY detailIdChanged)
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY framesChanged)
    Q_PROPERTY(QVariantList visibleFrames READ visibleFrames NOTIFY framesChanged)
    Q_PROPERTY(QVariantMap frame READ frame NOTIFY framesChanged)
    // The shown frame's detail_id as text ("" when none is shown): what the refinement
    // screens are given, so that the identifier never passes through a JavaScript number.
    Q_PROPERTY(QString frameId READ frameId NOTIFY framesChanged)
    Q_PROPERTY(bool atFirst READ atFirst NOTIFY framesChanged)
    Q_PROPERTY(bool atLast READ atLast NOTIFY framesChanged)
    Q_PROPERTY(QString picture READ picture NOTIFY framesChanged)
    Q_PROPERTY(bool selected READ selected NOTIFY framesChanged)
    Q_PROPERTY(bool isNew READ isNew NOTIFY framesChanged)
    // "图片生成中" while painting, else "有新图片生成啦" for an unseen picture, else "".
    Q_PROPERTY(QString stateText READ stateText NOTIFY framesChanged)
    Q_PROPERTY(QString saveLabel READ saveLabel NOTIFY saveLabelChanged)

public:
    explicit ShotView(QObject *parent = nullptr);

    // The frames without those whose is_delete is 1, in order.
    static QVariantList visibleOf(const QVariantList &frames);
    // Position of the frame whose detail_id reads `detailId`; -1 when there is none.
    static int indexOf(const QVariantList &visible, const QString &detailId);

    QString detailId() const { return m_detailId; }
    void setDetailId(const QString &id);
    int currentIndex() const { return m_currentIndex; }
    void setCurrentIndex(int index);
    QVariantList visibleFrames() const { return m_visible; }
    QVariantMap frame() const;
    QString frameId() const;
    bool atFirst() const { return m_currentIndex <= 0; }
    bool atLast() const { return m_currentIndex < 0 || m_currentIndex >= m_visible.size() - 1; }
    QString picture() const;
    bool selected() const;
    bool isNew() const;
    QString stateText() const;
    QString saveLabel() const;

    Q_INVOKABLE void previous();
    Q_INVOKABLE void next();
    // The refresh icon: StoryboardPage underneath reloads the frames.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void save();
    // "画面重绘": scene repainting is not offered yet.
    Q_INVOKABLE void comingSoon();

signals:
    void detailIdChanged();
    void framesChanged();
    void saveLabelChanged();

private:
    void rebuild();

    QString m_detailId;
    int m_currentIndex = -1;
    QVariantList m_visible;
    QString m_testedPath;
    FileSaver *m_saver;
};

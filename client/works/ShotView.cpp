/*
 * Builds the shot page from AppModel's work frames: rebuild filters out deleted frames, places or
 * clamps the current position, emits framesChanged and points the FileSaver at the shown picture's
 * download path. rebuild runs on every workFramesChanged, on a new detail id and on a new
 * position. Without a shown frame, every per-frame getter reads from an empty map.
 */
#include "ShotView.h"

#include "AppModel.h"
#include "DownloadPaths.h"
#include "Envelope.h"
#include "EventBus.h"
#include "FileSaver.h"
#include "FramesListModel.h"
#include "Toast.h"

ShotView::ShotView(QObject *parent)
    : QObject(parent)
    , m_saver(new FileSaver(this))
{
    connect(m_saver, &FileSaver::saveLabelChanged, this, &ShotView::saveLabelChanged);
    connect(AppModel::instance(), &AppModel::workFramesChanged, this, &ShotView::rebuild);
}

QVariantList ShotView::visibleOf(const QVariantList &frames)
{
    QVariantList visible;
    for (const QVariant &frame : frames) {
        if (frame.typeId() == QMetaType::QVariantMap && !FramesListModel::isDeleted(frame.toMap()))
            visible << frame;
    }
    return visible;
}

int ShotView::indexOf(const QVariantList &visible, const QString &detailId)
{
    for (qsizetype i = 0; i < visible.size(); ++i) {
        if (Envelope::idText(visible.at(i).toMap().value(QStringLiteral("detail_id"))) == detailId)
            return static_cast<int>(i);
    }
    return -1;
}

void ShotView::setDetailId(const QString &id)
{
    if (m_detailId == id)
        return;
    m_detailId = id;
    // Cleared so that rebuild places the page on the new id instead of keeping the old position.
    m_currentIndex = -1;
    emit detailIdChanged();
    rebuild();
}

void ShotView::rebuild()
{
    m_visible = visibleOf(AppModel::instance()->workFrames());
    // Placed by id only while no position is set; afterwards the position survives reloads and is
    // clamped: at 5 with three frames left it becomes 2, and with none left it becomes -1.
    if (m_currentIndex < 0)
        m_currentIndex = indexOf(m_visible, m_detailId);
    else if (m_currentIndex >= m_visible.size())
        m_currentIndex = static_cast<int>(m_visible.size()) - 1;
    emit framesChanged();

    const QString url = picture();
    const QString path = DownloadPaths::pictureFilePath(url);
    // The target is set on every rebuild, even when no frame is shown.
    m_saver->setTarget(url, path, DownloadPaths::pictureFolder());
    // The save label is tested again only when the path changes, not on every reload of the same
    // frame.
    if (m_currentIndex >= 0 && path != m_testedPath) {
        m_testedPath = path;
        m_saver->updateSaveLabel();
    }
}

void ShotView::setCurrentIndex(int index)
{
    // Out-of-range and unchanged positions are ignored, so no rebuild runs for them.
    if (index == m_currentIndex || index < 0 || index >= m_visible.size())
        return;
    m_currentIndex = index;
    rebuild();
}

QVariantMap ShotView::frame() const
{
    // value() yields an invalid variant for -1, which makes an empty map.
    return m_visible.value(m_currentIndex).toMap();
}

QString ShotView::frameId() const
{
    return Envelope::idText(frame().value(QStringLiteral("detail_id")));
}

QString ShotView::picture() const
{
    return FramesListModel::shownPicture(frame());
}

bool ShotView::selected() const
{
    return FramesListModel::flag(frame(), "is_select");
}

bool ShotView::isNew() const
{
    return FramesListModel::flag(frame(), "is_new");
}

QString ShotView::stateText() const
{
    // Checked first: a frame that is both queued and new reads as generating.
    if (FramesListModel::flag(frame(), "is_queue"))
        return QStringLiteral("图片生成中");
    if (isNew())
        return QStringLiteral("有新图片生成啦");
    return {};
}

QString ShotView::saveLabel() const
{
    return m_saver->saveLabel();
}

void ShotView::previous()
{
    if (m_currentIndex > 0)
        setCurrentIndex(m_currentIndex - 1);
}

void ShotView::next()
{
    if (m_currentIndex >= 0 && m_currentIndex < m_visible.size() - 1)
        setCurrentIndex(m_currentIndex + 1);
}

void ShotView::refresh()
{
    // Storyboard, once opened, reloads the frames when this event fires.
    worksEvents().fire(Events::framesChanged);
}

void ShotView::save()
{
    // Ignored while no frame is shown.
    if (m_currentIndex < 0)
        return;
    m_saver->saveOrOpen();
}

void ShotView::comingSoon()
{
    Toast::instance()->showMessage(QStringLiteral("即将上线，敬请期待"), true);
}

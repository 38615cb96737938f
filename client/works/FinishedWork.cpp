/*
 * Backs the finished-work page in QML. A work record, set directly or looked up by id among
 * AppModel's works, feeds a FileSaver that saves or opens the video. The page's other actions open
 * the video page or the refinement page and copy the opening text. A one-time refinement prompt is
 * tracked as a boolean in the PreferenceStore: it is read into promptSeen and set when the prompt
 * is first requested or refinement is opened.
 */
#include "FinishedWork.h"

#include "AppGlobals.h"
#include "AppModel.h"
#include "DownloadPaths.h"
#include "Envelope.h"
#include "FileSaver.h"
#include "JsonRecords.h"
#include "Navigator.h"
#include "PreferenceStore.h"
#include "Toast.h"
#include "WorkStatus.h"
#include "WorksRequests.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>

FinishedWork::FinishedWork(QObject *parent)
    : QObject(parent)
    , m_saver(new FileSaver(this))
{
    // Forwarded so the QML saveLabel property follows the saver's caption.
    connect(m_saver, &FileSaver::saveLabelChanged, this, &FinishedWork::saveLabelChanged);
    readPromptSeen();
}

void FinishedWork::setWork(const QVariantMap &work)
{
    m_work = work;
    // The URL comes from the record's video_url; the file path and the day folder are derived by
    // DownloadPaths from the same record.
    m_saver->setTarget(work.value(QStringLiteral("video_url")).toString(), DownloadPaths::videoFilePath(work),
        DownloadPaths::dayFolder(work));
    emit workChanged();
    // Runs after workChanged so the caption reflects the new record's file.
    updateSaveLabel();
}

QString FinishedWork::workId() const
{
    return Envelope::idText(m_work.value(QStringLiteral("work_id")));
}

void FinishedWork::setWorkId(const QString &workId)
{
    setWork(JsonRecords::withId(AppModel::instance()->works(), QStringLiteral("work_id"), workId));
}

QString FinishedWork::saveLabel() const
{
    return m_saver->saveLabel();
}

QSize FinishedWork::coverSize() const
{
    return QSize(631, 489);
}

bool FinishedWork::hasDescription() const
{
    return WorkStatus::integer(m_work.value(QStringLiteral("is_description"))).value_or(0) != 0;
}

QString FinishedWork::videoFilePath() const
{
    return m_saver->filePath();
}

bool FinishedWork::updateSaveLabel()
{
    return m_saver->updateSaveLabel();
}

bool FinishedWork::readPromptSeen()
{
    const PreferenceStore *store = PreferenceStore::opened();
    // When no store is opened, the prompt counts as not seen.
    const bool seen = store && store->boolean(promptKey);
    if (seen != m_promptSeen) {
        m_promptSeen = seen;
        emit promptSeenChanged();
    }
    return seen;
}

void FinishedWork::markPromptSeen()
{
    if (PreferenceStore *store = PreferenceStore::opened())
        store->setBoolean(promptKey, true);
}

void FinishedWork::play()
{
    const QString url = m_work.value(QStringLiteral("video_url")).toString();
    if (url.isEmpty()) {
        Toast::instance()->showMessage(QStringLiteral("视频链接为空"), true);
        return;
    }
    Navigator::instance()->openGuardedPage(
        QUrl(QStringLiteral("qrc:/Qirvo/Media/SimpleVideoPage.qml")), {{QStringLiteral("url"), url}});
}

void FinishedWork::openRefinement()
{
    markPromptSeen();
    Navigator::instance()->openGuardedPage(
        QUrl(QStringLiteral("qrc:/Qirvo/Works/StoryboardPage.qml")), {{QStringLiteral("workId"), workId()}});
}

void FinishedWork::save()
{
    // Only the first save ever shows the prompt. It is marked seen before the signal, so the next
    // save goes straight to open-or-download.
    if (!readPromptSeen()) {
        markPromptSeen();
        emit promptRequested();
        return;
    }
    m_saver->saveOrOpen();
}

void FinishedWork::continueSaving()
{
    // Skips saveOrOpen's existence check, so it downloads even over a file that is already there.
    m_saver->download();
}

void FinishedWork::copyText()
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_work.value(QStringLiteral("first_text")).toString());
    // The success message is shown whether or not a clipboard was available.
    Toast::instance()->showSuccess(QStringLiteral("复制成功"));
}

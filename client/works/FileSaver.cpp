/*
 * Saves one remote file to a local path, or opens it once it is there. setTarget stores the URL,
 * file path and folder. updateSaveLabel picks the button caption from whether the file is on disk,
 * and saveOrOpen uses that same answer to either show the file in its folder or start a download.
 * download keeps one FileDownload at a time and feeds its progress into the shared Toast overlay
 * through showDownloadProgress. When the download finishes it reports the outcome, refreshes the
 * caption and emits downloadFinished.
 */
#include "FileSaver.h"

#include "FileDownload.h"
#include "SystemOpener.h"
#include "Toast.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

FileSaver::FileSaver(QObject *parent)
    : QObject(parent)
{ }

void FileSaver::setTarget(const QString &url, const QString &filePath, const QString &folder)
{
    m_url = url;
    m_filePath = filePath;
    m_folder = folder;
}

bool FileSaver::updateSaveLabel()
{
    // An empty path counts as absent, and a directory of that name does not count as the file.
    const bool exists = !m_filePath.isEmpty() && QFileInfo(m_filePath).isFile();
    const QString label = exists ? openText : saveText;
    // saveLabelChanged is emitted only on a real change, so repeated checks do not make QML
    // re-read the caption.
    if (label != m_label) {
        m_label = label;
        emit saveLabelChanged();
    }
    return exists;
}

QString FileSaver::savedMessage(const QString &folder)
{
    QString shown = QDir::cleanPath(folder);
    const QString home = QDir::cleanPath(QDir::homePath());
    // The home prefix is replaced only on a whole-folder boundary, and never when home is the
    // root, where every path would match. With home /home/u, /home/u/Videos/x becomes ~/Videos/x,
    // while /home/user2 stays as it is.
    if (home != QLatin1String("/") && (shown == home || shown.startsWith(home + QLatin1Char('/'))))
        shown = QLatin1Char('~') + shown.mid(home.size());
    shown = QDir::toNativeSeparators(shown);
    if (shown.size() > shownFolderLength) {
        // The end says most: the day, the kind of file, the program's folder. The cut falls
        // before a whole folder's name where one fits.
        shown = shown.right(shownFolderLength - 1);
        // Example: a 60-character path keeps its last 39 characters. If a separator lies after the
        // first and before the last of those, the text is cut to start at that separator.
        // Otherwise a leading low surrogate is dropped so no half pair shows. The ellipsis then
        // brings the length to at most 40.
        const qsizetype separator = shown.indexOf(QDir::separator());
        if (separator > 0 && separator < shown.size() - 1)
            shown = shown.mid(separator);
        else if (shown.front().isLowSurrogate())
            shown.remove(0, 1);
        shown.prepend(QChar(0x2026));
    }
    return QStringLiteral("已保存到 ") + shown;
}

bool FileSaver::showDownloadProgress(qreal fraction, const QString &folder)
{
    // The bar is clamped to full. A fraction of 1 or more also shows the success message and
    // returns true, which the caller keeps so the success is not shown twice.
    Toast::instance()->showProgress(qMin<qreal>(fraction, 1), QStringLiteral("正在下载"));
    if (fraction < 1)
        return false;
    Toast::instance()->showSuccess(savedMessage(folder));
    return true;
}

void FileSaver::download()
{
    Toast *toast = Toast::instance();
    if (m_filePath.isEmpty()) {
        toast->showError(m_url.isEmpty() ? QStringLiteral("链接为空，无法保存")
                                         : QStringLiteral("无法保存：没有可用的下载目录"));
        return;
    }
    // A running download is left alone; a finished one is deleted before a new one takes its
    // place.
    if (m_download && m_download->isRunning())
        return;
    delete m_download;
    m_download = new FileDownload(this);
    if (m_overlayAtStart)
        showDownloadProgress(0, m_folder);
    // Shared by the progress and finished handlers: it is set once progress has shown the success,
    // so the finished handler does not show it again.
    auto succeeded = std::make_shared<bool>(false);
    // The progress handler captures this copy, so it names the folder this download started with.
    const QString folder = m_folder;
    connect(m_download, &FileDownload::progress, this, [succeeded, folder](qint64 received, qint64 total) {
        // A total of 0 or less means no length was announced. The bar then stays where it is, and
        // success is shown on finish.
        if (*succeeded || total <= 0)
            return;
        *succeeded = showDownloadProgress(static_cast<qreal>(received) / static_cast<qreal>(total), folder);
    });
    // Esc under the overlay abandons the download; its partial file goes with it.
    connect(toast, &Toast::progressAbandoned, m_download, &FileDownload::cancel);
    connect(m_download, &FileDownload::finished, this, [this, succeeded, toast](bool ok) {
        // Cuts the toast's connections to this download, so a later Esc no longer reaches its
        // cancel.
        toast->disconnect(m_download);
        if (!ok && m_download->failure() == FileDownload::Failure::Cancelled)
            toast->showMessage(m_download->errorString());
        else if (!ok)
            toast->showError(QStringLiteral("保存失败：") + m_download->errorString());
        else if (!*succeeded)
            toast->showSuccess(savedMessage(m_folder)); // no length announced: the bar never filled
        updateSaveLabel();
        emit downloadFinished(ok);
    });
    // When the start fails at once, the error and downloadFinished(false) are reported here.
    if (!m_download->start(m_url, m_filePath)) {
        toast->showError(QStringLiteral("保存失败：") + m_download->errorString());
        emit downloadFinished(false);
        return;
    }
    // A save that goes on from a part shows how much of it is already there.
    if (m_overlayAtStart && m_download->received() > 0 && m_download->total() > 0)
        showDownloadProgress(qreal(m_download->received()) / qreal(m_download->total()), m_folder);
}

void FileSaver::openFolder()
{
    // The error is shown only when showing or opening failed.
    const auto done = [](bool shown) {
        if (!shown)
            Toast::instance()->showError(QStringLiteral("打开文件失败"));
    };
    if (!m_filePath.isEmpty() && QFileInfo(m_filePath).isFile())
        showInFolder(m_filePath, this, done);
    else
        done(openWithSystem(m_folder));
}

void FileSaver::saveOrOpen()
{
    // The caption is refreshed and its result picks the action, so the button and the action agree
    // at the click.
    if (updateSaveLabel())
        openFolder();
    else
        download();
}

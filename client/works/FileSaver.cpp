#include "FileSaver.h"

#include "FileDownload.h"
#include "SystemOpener.h"
#include "Toast.h"

#include <QFileInfo>

#include <memory>

namespace {
const QString savedText = QStringLiteral("保存成功!");
} // namespace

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
    const bool exists = !m_filePath.isEmpty() && QFileInfo(m_filePath).isFile();
    const QString label = exists ? openText : saveText;
    if (label != m_label) {
        m_label = label;
        emit saveLabelChanged();
    }
    return exists;
}

bool FileSaver::showDownloadProgress(qreal fraction)
{
    Toast::instance()->showProgress(qMin<qreal>(fraction, 1), QStringLiteral("正在下载"));
    if (fraction < 1)
        return false;
    Toast::instance()->showSuccess(savedText);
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
    if (m_download && m_download->isRunning())
        return;
    delete m_download;
    m_download = new FileDownload(this);
    if (m_overlayAtStart)
        showDownloadProgress(0);
    auto succeeded = std::make_shared<bool>(false);
    connect(m_download, &FileDownload::progress, this, [succeeded](qint64 received, qint64 total) {
        if (*succeeded || total <= 0)
            return;
        *succeeded = showDownloadProgress(static_cast<qreal>(received) / static_cast<qreal>(total));
    });
    // Esc under the overlay abandons the download; the partial file goes with it.
    connect(toast, &Toast::progressAbandoned, m_download, &FileDownload::cancel);
    connect(m_download, &FileDownload::finished, this, [this, succeeded, toast](bool ok) {
        toast->disconnect(m_download);
        if (!ok && m_download->failure() == FileDownload::Failure::Cancelled)
            toast->showMessage(m_download->errorString());
        else if (!ok)
            toast->showError(QStringLiteral("保存失败：") + m_download->errorString());
        else if (!*succeeded)
            toast->showSuccess(savedText); // no length announced: the bar never filled
        updateSaveLabel();
        emit downloadFinished(ok);
    });
    if (!m_download->start(m_url, m_filePath)) {
        toast->showError(QStringLiteral("保存失败：") + m_download->errorString());
        emit downloadFinished(false);
    }
}

void FileSaver::openFolder()
{
    if (!openWithSystem(m_folder))
        Toast::instance()->showError(QStringLiteral("打开文件失败"));
}

void FileSaver::saveOrOpen()
{
    if (updateSaveLabel())
        openFolder();
    else
        download();
}

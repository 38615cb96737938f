/*
 * Backs the tip page's save button with a FileSaver. checkFile points the saver at the tip's
 * qr_code address and at the file in the picture folder, and the saver's answer picks the label.
 * saveOrOpen checks again before choosing between opening the folder and downloading. A finished
 * download also checks again.
 */
#include "TipDetail.h"

#include "DownloadPaths.h"
#include "FileSaver.h"
#include "HomeScreen.h"

TipDetail::TipDetail(QObject *parent)
    : QObject(parent)
    , m_saver(new FileSaver(this))
{
    // Unlike a video, the small picture shows no overlay until it reports progress.
    m_saver->setOverlayAtStart(false);
    connect(m_saver, &FileSaver::downloadFinished, this, [this](bool ok) {
        // Checked before the signal, so listeners already see the label that matches the new file.
        checkFile();
        emit downloadFinished(ok);
    });
}

void TipDetail::setTip(const QVariantMap &tip)
{
    if (tip == m_tip)
        return;
    m_tip = tip;
    emit tipChanged();
}

QString TipDetail::filePath() const
{
    const QString folder = DownloadPaths::pictureFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + fileName;
}

bool TipDetail::checkFile()
{
    m_saver->setTarget(
        JsonRecords::text(m_tip, QStringLiteral("qr_code")), filePath(), DownloadPaths::pictureFolder());
    const bool exists = m_saver->updateSaveLabel();
    const QString label = exists ? openText : saveText;
    if (label != m_label) {
        m_label = label;
        emit buttonLabelChanged();
    }
    return exists;
}

void TipDetail::saveOrOpen()
{
    if (checkFile())
        m_saver->openFolder();
    else
        m_saver->download();
}

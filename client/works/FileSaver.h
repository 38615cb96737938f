#pragma once

#include <QObject>
#include <QString>

class FileDownload;

// Save-or-open of one file: the caption of the save button from the file's existence, the
// download with its progress overlay, and opening the file's folder.
class FileSaver : public QObject
{
    Q_OBJECT

public:
    static inline const QString saveText = QStringLiteral("保存到电脑");
    static inline const QString openText = QStringLiteral("打开文件夹");

    explicit FileSaver(QObject *parent = nullptr);

    QString saveLabel() const { return m_label; }
    QString filePath() const { return m_filePath; }
    void setTarget(const QString &url, const QString &filePath, const QString &folder);
    // Whether the progress overlay shows before the first progress report (it does by default).
    void setOverlayAtStart(bool shown) { m_overlayAtStart = shown; }

    // The caption from whether the file exists now; returns whether it does.
    bool updateSaveLabel();
    // Downloads the file (over an existing one) with the progress overlay.
    void download();
    void openFolder();
    // Opens the folder when the file is there, otherwise downloads it.
    void saveOrOpen();

    // The overlay for a fraction received: a full bar and "保存成功!" once it reaches 1.
    // Returns whether the success was shown.
    static bool showDownloadProgress(qreal fraction);

signals:
    void saveLabelChanged();
    void downloadFinished(bool ok);

private:
    QString m_url;
    QString m_filePath;
    QString m_folder;
    QString m_label = saveText;
    FileDownload *m_download = nullptr;
    bool m_overlayAtStart = true;
};

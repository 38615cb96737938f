#pragma once

#include <QObject>
#include <QString>

class FileDownload;

// Save-or-open of one file: the caption of the save button from the file's existence, the
// download with its progress overlay, and showing the saved file in its folder.
class FileSaver : public QObject
{
    Q_OBJECT

public:
    static inline const QString saveText = QStringLiteral("保存到电脑");
    static inline const QString openText = QStringLiteral("打开文件夹");
    // Characters of a folder named in a message before it is shortened from the left.
    static constexpr int shownFolderLength = 40;

    explicit FileSaver(QObject *parent = nullptr);

    QString saveLabel() const { return m_label; }
    QString filePath() const { return m_filePath; }
    void setTarget(const QString &url, const QString &filePath, const QString &folder);
    // Whether the progress overlay shows before the first progress report (it does by default).
    void setOverlayAtStart(bool shown) { m_overlayAtStart = shown; }

    // The caption from whether the file exists now; returns whether it does.
    bool updateSaveLabel();
    // Downloads the file (over an existing one) with the progress overlay; a save cut off
    // before goes on where it stopped, the overlay starting at the share already saved.
    void download();
    // Shows the file selected in its folder, or the folder when the file is not there.
    void openFolder();
    // Opens the folder when the file is there, otherwise downloads it.
    void saveOrOpen();

    // The overlay for a fraction received: a full bar and the success naming `folder` once it
    // reaches 1. Returns whether the success was shown.
    static bool showDownloadProgress(qreal fraction, const QString &folder);
    // "已保存到 " and the folder as the user knows it: the home folder as "~", the system's
    // separators, and shortened from the left when long.
    static QString savedMessage(const QString &folder);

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

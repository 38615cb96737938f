#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSaveFile>
#include <QString>

#include <memory>

#include <QNetworkReply>

// One plain HTTP GET of an absolute URL into a file, with a client of its own (no base URL,
// none of the service's headers). The body streams into a temporary file next to the target,
// which takes the target's name only once the body is complete; a failure or a cancel leaves
// nothing behind. progress() gives the bytes so far and the announced total, or -1 when none
// is announced or the body is compressed.
class FileDownload : public QObject
{
    Q_OBJECT

public:
    explicit FileDownload(QObject *parent = nullptr);
    ~FileDownload() override;

    // Starts the download; returns false (and emits nothing) when it cannot start.
    bool start(const QString &url, const QString &filePath);
    void cancel();
    bool isRunning() const { return m_reply != nullptr; }
    QString errorString() const { return m_error; }

signals:
    void progress(qint64 received, qint64 total);
    // Once per started download.
    void finished(bool ok);

private:
    void write();
    void complete();
    void fail(const QString &error);

    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QSaveFile> m_file;
    QString m_error;
    qint64 m_received = 0;
};

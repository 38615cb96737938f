#pragma once

#include <QHash>
#include <QObject>
#include <QQueue>
#include <QSet>
#include <QString>

// Pictures of the network kept as files in a folder: a picture fetched once is read from disk
// from then on, also by later instances and later runs. Fetches run a few at a time on the
// event loop over the client's one network access manager, each sent once; one that stalls
// ends with the network's transfer time-out and frees its place. A picture that failed is not
// asked for again by the same instance.
class CoverCache : public QObject
{
    Q_OBJECT

public:
    static constexpr int parallelFetches = 4;
    static constexpr qint64 maxBytes = 16 * 1024 * 1024;
    static constexpr int maxRedirects = 5;

    explicit CoverCache(QString folder, QObject *parent = nullptr);

    // Below the user's cache folder.
    static QString defaultFolder();

    QString folder() const { return m_folder; }
    // The file URL of the picture when it is on disk; otherwise "" and the fetch starts.
    QString localSource(const QString &url);
    QString filePathOf(const QString &url) const;

signals:
    void ready(const QString &url);

private:
    void startNext();
    void fetch(const QUrl &address, const QString &url, int redirectsLeft);
    void finished(class QNetworkReply *reply, const QString &url, int redirectsLeft);

    QString m_folder;
    QQueue<QString> m_waiting;
    QSet<QString> m_requested;
    int m_running = 0;
};

#pragma once

#include <QObject>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

class CoverCache;

// A picture of the network shown through the works' disk cache: `source` is the local file
// once it is on disk ("" until then), so an Image bound to it never fetches by itself and a
// picture seen once is read from disk from then on.
class CachedPicture : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(QString source READ source NOTIFY sourceChanged)

public:
    explicit CachedPicture(QObject *parent = nullptr);

    QString url() const { return m_url; }
    void setUrl(const QString &url);
    QString source() const { return m_source; }

    // The cache every picture of the tab shares (created at first use, below the user's
    // cache folder); `folder` points it elsewhere, for tests and tools.
    static CoverCache *cache();
    static void useFolder(const QString &folder);

signals:
    void urlChanged();
    void sourceChanged();

private:
    void update();

    QString m_url;
    QString m_source;
};

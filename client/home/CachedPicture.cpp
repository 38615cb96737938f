/*
 * Resolves a picture url to a local file through one CoverCache shared by every picture, exposing
 * the file as source once it is cached. Setting url rechecks the cache at once and, while no file
 * exists, listens for the cache's ready signal naming that url.
 */
#include "CachedPicture.h"

#include "CoverCache.h"

#include <QCoreApplication>
#include <QPointer>

namespace {
QPointer<CoverCache> g_cache;
} // namespace

CachedPicture::CachedPicture(QObject *parent)
    : QObject(parent)
{ }

CoverCache *CachedPicture::cache()
{
    if (!g_cache)
        g_cache = new CoverCache(CoverCache::defaultFolder(), QCoreApplication::instance());
    return g_cache;
}

void CachedPicture::useFolder(const QString &folder)
{
    delete g_cache;
    g_cache = new CoverCache(folder, QCoreApplication::instance());
}

void CachedPicture::setUrl(const QString &url)
{
    if (url == m_url)
        return;
    m_url = url;
    emit urlChanged();
    // Drops the listener left from the previous url.
    disconnect(cache(), nullptr, this, nullptr);
    update();
    if (m_source.isEmpty() && !m_url.isEmpty()) {
        connect(cache(), &CoverCache::ready, this, [this](const QString &ready) {
            if (ready != m_url)
                return;
            disconnect(cache(), nullptr, this, nullptr);
            update();
        });
    }
}

void CachedPicture::update()
{
    const QString source = cache()->localSource(m_url);
    if (source != m_source) {
        m_source = source;
        emit sourceChanged();
    }
}

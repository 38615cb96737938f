/*
 * Builds the service addresses of each endpoint from a fixed table of paths and one of two hosts.
 * The host is chosen by a stored environment value read through a replaceable source. The main and
 * secondary bases are each chosen on first use and then cached. Each endpoint's full url is also
 * cached in m_urls. setHosts and useLocalService clear all of these caches. useLocalService also
 * makes pages that the build placed on the primary host follow it to the new address.
 */
#include "ApiPaths.h"

#include <BuildConfig.h>

namespace {

struct Row
{
    const char *path;
    bool secondary;
};

// Rows follow the order of Endpoint, which indexes them. Rows marked true take their base from
// secondaryBase instead of mainBase.
constexpr std::array<Row, ApiPaths::EndpointCount> rows = {{
    {"/api/touristLogin", false},
    {"/api/wechatLogin", false},
    {"/api/getOffWxQr", false},
    {"/api/loginByQrOff", false},
    {"/api/appSign", false},
    {"/api/appAsa", false},
    {"/api/user", false},
    {"/api/user/delete", false},
    {"/api/auth/sendSms", false},
    {"/api/user/bindPhone", false},
    {"/api/tool/config", false},
    {"/api/video/config", false},
    {"/api/video/voiceDemo", false},
    {"/api/video/bgm", false},
    {"/api/video/checkSensitiveWords", false},
    {"/api/video/worksSubmit", false},
    {"/api/layout/detail", false},
    {"/api/layout/send", false},
    {"/api/video/works", false},
    {"/api/video/worksDelete", false},
    {"/api/video/worksDetailList", false},
    {"/api/video/setWorksDetailRepaint", false},
    {"/api/video/worksDetailRepaintList", false},
    {"/api/video/startRepaint", false},
    {"/api/video/setText", false},
    {"/api/video/worksSubmitRepaint", false},
    {"/api/layout", true},
    {"/api/video/course", true},
    {"/api/course/list", true},
    {"/api/course/book", true},
    {"/api/tip/floating", true},
    {"/api/feedback", true},
}};

ApiPaths::EnvironmentSource &processEnvironment()
{
    // A function-local static, so a source set before or after instance() is built is the one
    // read.
    static ApiPaths::EnvironmentSource source;
    return source;
}

QString withoutTrailingSlash(QString host)
{
    // Every trailing slash is removed, so a host ending in "//" loses both. Paths, which start
    // with "/", then join it without doubling.
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host;
}

} // namespace

ApiPaths::ApiPaths(EnvironmentSource environment, QString primaryHost, QString alternateHost)
    : m_environment(std::move(environment))
    , m_primaryHost(withoutTrailingSlash(std::move(primaryHost)))
    , m_alternateHost(withoutTrailingSlash(std::move(alternateHost)))
{ }

ApiPaths &ApiPaths::instance()
{
    // The lambda reads processEnvironment() on each call rather than capturing it. So
    // setEnvironmentSource still takes effect after the instance exists, until each base is first
    // cached.
    static ApiPaths paths([] { return processEnvironment() ? processEnvironment()() : std::nullopt; },
        QString::fromUtf8(BuildConfig::primaryHost), QString::fromUtf8(BuildConfig::alternateHost));
    return paths;
}

void ApiPaths::setEnvironmentSource(EnvironmentSource environment)
{
    processEnvironment() = std::move(environment);
}

void ApiPaths::setHosts(const QString &primaryHost, const QString &alternateHost)
{
    m_primaryHost = withoutTrailingSlash(primaryHost);
    m_alternateHost = withoutTrailingSlash(alternateHost);
    // Cleared so that setHosts alone never moves pages; useLocalService sets it again afterwards.
    m_pagesFollowPrimary = false;
    m_mainBase.clear();
    m_secondaryBase.clear();
    // Cached urls were built on the old hosts, so each one is rebuilt on its next url() call.
    m_urls.fill(QString());
}

void ApiPaths::useLocalService(const QString &address)
{
    setHosts(address, m_alternateHost);
    m_pagesFollowPrimary = true;
}

QString ApiPaths::path(Endpoint endpoint)
{
    // at() checks the index and throws std::out_of_range for a value outside the table.
    return QString::fromLatin1(rows.at(endpoint).path);
}

bool ApiPaths::isSecondary(Endpoint endpoint)
{
    return rows.at(endpoint).secondary;
}

QString ApiPaths::chooseBase() const
{
    const std::optional<QString> stored = m_environment ? m_environment() : std::nullopt;
    // Not open yet, or never stored: the primary host.
    const QString value = stored.value_or(QStringLiteral("1"));
    return value == QLatin1String("1") ? m_primaryHost : m_alternateHost;
}

QString ApiPaths::mainBase()
{
    // The two bases are fixed independently at first use. If the environment value changes between
    // the first main and the first secondary lookup, they end up on different hosts. An empty
    // result is not kept and is looked up again on the next call.
    if (m_mainBase.isEmpty())
        m_mainBase = chooseBase();
    return m_mainBase;
}

QString ApiPaths::secondaryBase()
{
    if (m_secondaryBase.isEmpty())
        m_secondaryBase = chooseBase();
    return m_secondaryBase;
}

QString ApiPaths::url(Endpoint endpoint)
{
    QString &url = m_urls.at(endpoint);
    if (url.isEmpty())
        url = (isSecondary(endpoint) ? secondaryBase() : mainBase()) + path(endpoint);
    return url;
}

QString ApiPaths::privacyAgreementUrl() const
{
    // Agreement pages always use the primary host, whatever the environment chooses.
    return m_primaryHost + QStringLiteral("/api/privacyAgreement");
}

QString ApiPaths::userAgreementUrl() const
{
    return m_primaryHost + QStringLiteral("/api/userAgreement");
}

// A page the build placed on the primary host moves with it (the local service on another port).
QString ApiPaths::followPrimaryHost(const QString &url) const
{
    const QString built = withoutTrailingSlash(QString::fromUtf8(BuildConfig::primaryHost));
    // The "/" check keeps a longer host that merely starts with the built one from matching. With
    // built host H, the url H + "/chat" becomes the primary host + "/chat", while H + "x/chat"
    // comes back unchanged.
    if (!m_pagesFollowPrimary || !(url == built || url.startsWith(built + QLatin1Char('/'))))
        return url;
    return m_primaryHost + url.mid(built.size());
}

QString ApiPaths::liveChatUrl()
{
    // Goes through the process-wide instance, so only useLocalService on that instance moves these
    // pages.
    return instance().followPrimaryHost(QString::fromUtf8(BuildConfig::liveChatUrl));
}

QString ApiPaths::productSiteUrl()
{
    return instance().followPrimaryHost(QString::fromUtf8(BuildConfig::productSiteUrl));
}

#pragma once

#include <QString>

#include <array>
#include <functional>
#include <optional>

// Every address of the service: a base URL chosen once from the preference
// "environmentType", followed by the endpoint's path. Agreement pages always come from the
// primary host.
class ApiPaths
{
public:
    enum Endpoint {
        TouristLogin,
        WechatLogin,
        GetOffWxQr,
        LoginByQrOff,
        AppSign,
        AppAsa,
        User,
        UserDelete,
        SendSms,
        BindPhone,
        ToolConfig,
        VideoConfig,
        VoiceDemo,
        Bgm,
        CheckSensitiveWords,
        WorksSubmit,
        LayoutDetail,
        LayoutSend,
        Works,
        WorksDelete,
        WorksDetailList,
        SetWorksDetailRepaint,
        WorksDetailRepaintList,
        StartRepaint,
        SetText,
        WorksSubmitRepaint,
        Layout,
        Course,
        CourseList,
        CourseBook,
        TipFloating,
        Feedback,
        EndpointCount
    };

    // The stored "environmentType"; std::nullopt while the preference store is not open yet
    // or when nothing is stored under that key.
    using EnvironmentSource = std::function<std::optional<QString>()>;

    ApiPaths(EnvironmentSource environment, QString primaryHost, QString alternateHost);

    // The process-wide catalogue; its environment source is set once at start-up.
    static ApiPaths &instance();
    static void setEnvironmentSource(EnvironmentSource environment);

    static QString path(Endpoint endpoint);
    static bool isSecondary(Endpoint endpoint);

    // Points this catalogue at other hosts and forgets every URL chosen so far (tests, tools).
    void setHosts(const QString &primaryHost, const QString &alternateHost);
    // The build's primary host is served by the local service at this address (another port):
    // the API and the pages the build placed on that host (live chat, product site) go there.
    void useLocalService(const QString &address);

    QString url(Endpoint endpoint);
    QString mainBase();
    QString secondaryBase();

    QString privacyAgreementUrl() const;
    QString userAgreementUrl() const;
    static QString liveChatUrl();
    static QString productSiteUrl();

private:
    QString chooseBase() const;
    QString followPrimaryHost(const QString &url) const;

    EnvironmentSource m_environment;
    QString m_primaryHost;
    QString m_alternateHost;
    bool m_pagesFollowPrimary = false;
    QString m_mainBase;
    QString m_secondaryBase;
    std::array<QString, EndpointCount> m_urls;
};

#include "SitePages.h"

#include "HtmlPage.h"
#include "MediaLibrary.h"
#include "SeedCatalogue.h"
#include "ServiceContext.h"

#include <QFile>
#include <QJsonArray>

#include <httplib.h>

namespace {

void sendPage(httplib::Response &res, const QString &title, const QString &body)
{
    res.set_content(HtmlPage::frame(title, body).toStdString(), "text/html; charset=utf-8");
}

void sendSeedPage(httplib::Response &res, ServiceContext &ctx, const QString &name)
{
    const auto page = ctx.catalogue.page(name);
    if (!page) {
        res.status = 404;
        return;
    }
    const QString title = page->value(QStringLiteral("title")).toString();
    QString body = QStringLiteral("<h1>%1</h1>").arg(HtmlPage::escape(title));
    for (const QJsonValue &value : page->value(QStringLiteral("sections")).toArray()) {
        const QJsonArray section = value.toArray();
        body += QStringLiteral("<h2>%1</h2><p>%2</p>")
                    .arg(HtmlPage::escape(section.at(0).toString()),
                        HtmlPage::escape(section.at(1).toString()));
    }
    sendPage(res, title, body);
}

} // namespace

void SitePages::install(httplib::Server &server, ServiceContext &ctx)
{
    server.Get("/api/userAgreement", [&ctx](const httplib::Request &, httplib::Response &res) {
        sendSeedPage(res, ctx, QStringLiteral("userAgreement"));
    });
    server.Get("/api/privacyAgreement", [&ctx](const httplib::Request &, httplib::Response &res) {
        sendSeedPage(res, ctx, QStringLiteral("privacyAgreement"));
    });
    server.Get("/support/chat", [&ctx](const httplib::Request &, httplib::Response &res) {
        sendSeedPage(res, ctx, QStringLiteral("chat"));
    });
    server.Get("/", [&ctx](const httplib::Request &, httplib::Response &res) {
        sendSeedPage(res, ctx, QStringLiteral("site"));
    });

    server.Get(R"(/live/(\d{1,9}))", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const auto item = ctx.catalogue.liveItem(QString::fromStdString(req.matches[1]).toLongLong());
        if (!item) {
            res.status = 404;
            return;
        }
        const QString title = item->value(QStringLiteral("title")).toString();
        const bool live = item->value(QStringLiteral("is_show")).toInt() == 1;
        sendPage(res, title,
            QStringLiteral(
                "<h1>%1</h1><p>%2</p><p><img src=\"/media/live/%3.png\" width=\"240\" alt=\"\"></p>")
                .arg(HtmlPage::escape(title),
                    live ? QStringLiteral("直播进行中，欢迎进入直播间。")
                         : QStringLiteral("直播预告：%1，已预约的用户将在开播前收到提醒。")
                               .arg(HtmlPage::escape(item->value(QStringLiteral("start_time")).toString())))
                .arg(item->value(QStringLiteral("id")).toInteger()));
    });

    server.Get(R"(/media/([^/]+)/([^/]+))", [&ctx](const httplib::Request &req, httplib::Response &res) {
        MediaLibrary::File file;
        const auto outcome = ctx.media.fetch(
            QString::fromStdString(req.matches[1]), QString::fromStdString(req.matches[2]), &file);
        if (outcome != MediaLibrary::Outcome::Ready) {
            res.status = outcome == MediaLibrary::Outcome::NotFound ? 404 : 500;
            res.set_content(
                outcome == MediaLibrary::Outcome::NotFound ? "not found" : "could not make this file",
                "text/plain");
            return;
        }
        QFile in(file.path);
        if (!in.open(QIODevice::ReadOnly)) {
            res.status = 500;
            return;
        }
        // httplib answers Range requests from the body (206 with Content-Range).
        res.set_header("Cache-Control", "public, max-age=86400");
        res.set_content(in.readAll().toStdString(), file.contentType.constData());
    });
}

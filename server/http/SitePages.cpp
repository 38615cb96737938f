/*
 * Serves the public pages and media: agreement, support and home pages built from catalogue
 * entries, one page per live item, and media files that may have to be made first. Page routes
 * fill the response at once inside the HtmlPage frame, with every catalogue value escaped. The
 * media route passes the reply to MediaLibrary and returns, and the reply is completed when
 * fetchLater calls back.
 */
#include "SitePages.h"

#include "HtmlPage.h"
#include "MediaLibrary.h"
#include "SeedCatalogue.h"
#include "ServiceContext.h"

#include <QJsonArray>

#include "HttpServer.h"

namespace {

void sendPage(HttpResponse &res, const QString &title, const QString &body)
{
    res.setContent(HtmlPage::frame(title, body).toStdString(), "text/html; charset=utf-8");
}

// A missing entry is answered with a bare 404 and no body. Each section is read as a two-element
// array, heading then text; a missing element reads as an empty string, and both are escaped
// before they enter the HTML.
void sendSeedPage(HttpResponse &res, ServiceContext &ctx, const QString &name)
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

// Ready files are sent with a one-day public cache, and Busy asks the client to retry after 5
// seconds. Failed, and any outcome not listed, leaves the switch and is answered 500.
void sendMedia(HttpResponse &res, MediaLibrary::Outcome outcome, const MediaLibrary::File &file)
{
    switch (outcome) {
    case MediaLibrary::Outcome::Ready:
        res.setHeader("Cache-Control", "public, max-age=86400");
        res.sendFile(file.path.toStdString(), file.contentType.toStdString());
        return;
    case MediaLibrary::Outcome::NotFound:
        res.status = 404;
        res.setContent("not found", "text/plain");
        return;
    case MediaLibrary::Outcome::Busy:
        res.status = 503;
        res.setHeader("Retry-After", "5");
        res.setContent("too many files are being made, try again soon", "text/plain");
        return;
    case MediaLibrary::Outcome::Failed:
        break;
    }
    res.status = 500;
    res.setContent("could not make this file", "text/plain");
}

} // namespace

void SitePages::install(HttpServer &server, ServiceContext &ctx)
{
    server.get("/api/userAgreement", [&ctx](const HttpRequest &, HttpResponse &res) {
        sendSeedPage(res, ctx, QStringLiteral("userAgreement"));
    });
    server.get("/api/privacyAgreement", [&ctx](const HttpRequest &, HttpResponse &res) {
        sendSeedPage(res, ctx, QStringLiteral("privacyAgreement"));
    });
    server.get("/support/chat",
        [&ctx](const HttpRequest &, HttpResponse &res) { sendSeedPage(res, ctx, QStringLiteral("chat")); });
    server.get("/",
        [&ctx](const HttpRequest &, HttpResponse &res) { sendSeedPage(res, ctx, QStringLiteral("site")); });

    // \d{1,9} caps the id at 999999999, so toLongLong cannot overflow; an id with no item is
    // answered with a bare 404.
    server.get(R"(/live/(\d{1,9}))", [&ctx](const HttpRequest &req, HttpResponse &res) {
        const auto item = ctx.catalogue.liveItem(QString::fromStdString(req.matches.at(1)).toLongLong());
        if (!item) {
            res.status = 404;
            return;
        }
        const QString title = item->value(QStringLiteral("title")).toString();
        const bool live = item->value(QStringLiteral("is_show")).toInt() == 1;
        // %1 and %2 are filled in one pass, then the last arg fills %3, the lowest marker left,
        // with the item's id. is_show equal to 1 picks the live text; any other value picks the
        // upcoming notice with the escaped start_time.
        sendPage(res, title,
            QStringLiteral(
                "<h1>%1</h1><p>%2</p><p><img src=\"/media/live/%3.png\" width=\"240\" alt=\"\"></p>")
                .arg(HtmlPage::escape(title),
                    live ? QStringLiteral("直播进行中，欢迎进入直播间。")
                         : QStringLiteral("直播预告：%1，已预约的用户将在开播前收到提醒。")
                               .arg(HtmlPage::escape(item->value(QStringLiteral("start_time")).toString())))
                .arg(item->value(QStringLiteral("id")).toInteger()));
    });

    server.get(R"(/media/([^/]+)/([^/]+))", [&ctx](const HttpRequest &req, HttpResponse &res) {
        // A file that must be made is answered when it is, without a thread waiting for it.
        const std::shared_ptr<LaterReply> later = res.later();
        // The callback copies the outcome and file into answer. The shared pointer it holds keeps
        // the pending reply alive after this handler has returned.
        ctx.media.fetchLater(QString::fromStdString(req.matches.at(1)),
            QString::fromStdString(req.matches.at(2)),
            [later](MediaLibrary::Outcome outcome, const MediaLibrary::File &file) {
                later->answer([outcome, file](HttpResponse &reply) { sendMedia(reply, outcome, file); });
            });
    });
}

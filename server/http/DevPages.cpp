/*
 * Adds the /dev pages to the HTTP server: an overview page and pages for acting on QR sign-ins.
 * The overview is rebuilt on every GET from the service context: pending QR entries, recent SMS
 * codes, a form that issues authorisation codes, the production queue, recent works, and
 * complaints. Opening a code's page marks that code scanned. Its forms post approve or cancel, and
 * each then redirects back to the code's page. Every page goes through sendPage, which wraps the
 * body in the shared frame and forbids caching. Text that comes from users or the store is passed
 * through HtmlPage::escape before it enters the markup.
 */
#include "DevPages.h"

#include "Accounts.h"
#include "DeveloperListings.h"
#include "HtmlPage.h"
#include "QrSignIn.h"
#include "ServiceContext.h"
#include "SmsCodes.h"

#include <QJsonArray>
#include <QJsonObject>

#include "HttpServer.h"

namespace {

using HtmlPage::escape;

// Any status other than Waiting, Scanned or Approved gets the cancelled label.
const char *statusName(int status)
{
    switch (status) {
    case QrSignIn::Waiting:
        return "等待扫码";
    case QrSignIn::Scanned:
        return "已扫码";
    case QrSignIn::Approved:
        return "已登录";
    default:
        return "已取消";
    }
}

QString nicknameFrom(const HttpRequest &req)
{
    // The posted nickname is trimmed and cut to 32 characters; if it ends up empty, a fixed
    // default is used.
    QString nickname = QString::fromStdString(req.param("nickname")).trimmed().left(32);
    return nickname.isEmpty() ? QStringLiteral("微信用户") : nickname;
}

// Two separate forms, so each button posts to its own path for the same code.
QString approveForms(const QString &qcode)
{
    return QStringLiteral(
        "<form method=\"post\" action=\"/dev/qr/%1/approve\"><input name=\"nickname\" value=\"微信用户\" "
        "size=\"10\" aria-label=\"昵称\"> <button>允许登录</button></form>"
        "<form method=\"post\" action=\"/dev/qr/%1/cancel\"><button>取消</button></form>")
        .arg(qcode);
}

void sendPage(HttpResponse &res, const QString &title, const QString &body)
{
    // no-store makes every visit and refresh show the current codes and states instead of a cached
    // copy.
    res.setHeader("Cache-Control", "no-store");
    res.setContent(HtmlPage::frame(title, body).toStdString(), "text/html; charset=utf-8");
}

// The complaints users sent from "投诉举报", newest first; every field is the user's own text.
QString complaints(ServiceContext &ctx)
{
    QString body
        = QStringLiteral("<h2>投诉举报</h2><table><tr><th>编号</th><th>用户</th><th>内容</th><th>联系方式</"
                         "th><th>设备</th><th>提交时间</th></tr>");
    const QList<QVariantMap> rows = ctx.accounts.recentFeedback(20);
    for (const QVariantMap &row : rows) {
        // The two numeric arg calls fill %1 and %2. The multi-argument arg call then fills the
        // lowest markers left, %3 to %6, each with an escaped string.
        body += QStringLiteral("<tr><td>%1</td><td>%2</td><td style=\"white-space:pre-wrap\">%3</td><td>%4</"
                               "td><td>%5</td><td>%6</td></tr>")
                    .arg(row.value(QStringLiteral("id")).toLongLong())
                    .arg(row.value(QStringLiteral("user_id")).toLongLong())
                    .arg(escape(row.value(QStringLiteral("content")).toString()),
                        escape(row.value(QStringLiteral("contact")).toString()),
                        escape(row.value(QStringLiteral("device")).toString()),
                        escape(row.value(QStringLiteral("created_at")).toString()));
    }
    // When there are no rows, one placeholder row spans all six columns.
    if (rows.isEmpty())
        body += QStringLiteral("<tr><td colspan=\"6\" class=\"muted\">还没有投诉举报</td></tr>");
    return body + QStringLiteral("</table>");
}

QString overview(ServiceContext &ctx)
{
    QString body = QStringLiteral("<h1>qirvo-server 开发者页面</h1>");
    body += QStringLiteral(
        "<h2>扫码登录</h2><table><tr><th>二维码</th><th>创建时间</th><th>状态</th><th></th></tr>");
    int shown = 0;
    for (const QrSignIn::Entry &entry : ctx.qr.entries()) {
        // Expired entries and those at Approved or later in QrSignIn's order are left out, so only
        // codes still waiting or scanned appear. The counter below exists because of this filter.
        if (entry.expired || entry.status >= QrSignIn::Approved)
            continue;
        ++shown;
        // The link carries the full code, while the visible text shows only its first 8
        // characters.
        body += QStringLiteral(
            "<tr><td><a href=\"/dev/qr/%1\"><code>%2…</code></a></td><td>%3</td><td>%4</td><td>%5</td></tr>")
                    .arg(entry.qcode, entry.qcode.left(8),
                        entry.createdAt.toString(QStringLiteral("HH:mm:ss")),
                        QString::fromUtf8(statusName(entry.status)), approveForms(entry.qcode));
    }
    if (shown == 0)
        body += QStringLiteral("<tr><td colspan=\"4\" class=\"muted\">没有等待中的二维码</td></tr>");
    body += QStringLiteral("</table>");

    body += QStringLiteral(
        "<h2>短信验证码</h2><table><tr><th>手机号</th><th>验证码</th><th>发送时间</th><th></th></tr>");
    const auto sms = ctx.sms.recent();
    for (const SmsCodes::Entry &entry : sms) {
        body += QStringLiteral("<tr><td>%1</td><td><code>%2</code></td><td>%3</td><td>%4</td></tr>")
                    .arg(escape(entry.phone), escape(entry.code),
                        entry.sentAt.toString(QStringLiteral("HH:mm:ss")),
                        entry.used ? QStringLiteral("已使用") : QString());
    }
    if (sms.isEmpty())
        body += QStringLiteral("<tr><td colspan=\"4\" class=\"muted\">还没有发送过验证码</td></tr>");
    body += QStringLiteral("</table>");

    body += QStringLiteral(
        "<h2>微信授权码</h2><p class=\"muted\">手机端的 /api/wechatLogin 用这里生成的一次性授权码登录。</p>"
        "<form method=\"post\" action=\"/dev/wechat-code\"><input name=\"nickname\" value=\"微信用户\" "
        "aria-label=\"昵称\"> <button>生成授权码</button></form>");

    body += QStringLiteral("<h2>制作队列</h2><table><tr><th>作品</th><th>用户</th><th>分镜数</th><th>状态</"
                           "th><th>提交时间</th></tr>");
    // A queue row whose state is "waiting" gets one label; any other state gets the "being made"
    // label.
    const QJsonArray queue = DeveloperListings::queuedWorks(ctx.store);
    for (const QJsonValue &value : queue) {
        const QJsonObject row = value.toObject();
        body += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td></tr>")
                    .arg(row.value(QStringLiteral("work_id")).toInteger())
                    .arg(row.value(QStringLiteral("user_id")).toInteger())
                    .arg(row.value(QStringLiteral("frames")).toInteger())
                    .arg(row.value(QStringLiteral("state")).toString() == QLatin1String("waiting")
                            ? QStringLiteral("排队中")
                            : QStringLiteral("制作中"),
                        escape(row.value(QStringLiteral("enqueued_at")).toString()));
    }
    if (queue.isEmpty())
        body += QStringLiteral("<tr><td colspan=\"5\" class=\"muted\">队列为空</td></tr>");
    body += QStringLiteral("</table>");

    // Every work's status as the client reads it: 0 waiting, 1 being made, 2 finished, 3 failed.
    body += QStringLiteral("<h2>最近的作品</h2><table><tr><th>作品</th><th>用户</th><th>status</th><th>视频</"
                           "th><th>提交时间</th></tr>");
    // Statuses 0 to 3 get a label; any other value is shown as its bare number, so status 5 shows
    // as "5".
    static const char *const statusNames[] = {"0 排队中", "1 制作中", "2 已完成", "3 制作失败"};
    for (const QJsonValue &value : DeveloperListings::recentWorks(ctx.store, 20)) {
        const QJsonObject row = value.toObject();
        const int status = row.value(QStringLiteral("status")).toInt();
        const QString video = row.value(QStringLiteral("video_url")).toString();
        body += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td></tr>")
                    .arg(row.value(QStringLiteral("work_id")).toInteger())
                    .arg(row.value(QStringLiteral("user_id")).toInteger())
                    .arg(status >= 0 && status <= 3 ? QString::fromUtf8(statusNames[status])
                                                    : QString::number(status),
                        video.isEmpty() ? QString()
                                        : QStringLiteral("<a href=\"%1\" style=\"color:#ff9d6b\">MP4</a>")
                                              .arg(escape(video)),
                        escape(row.value(QStringLiteral("created_at")).toString()));
    }
    body += QStringLiteral("</table>") + complaints(ctx);
    body += QStringLiteral("<p class=\"muted\"><a href=\"/dev/\" style=\"color:#ff9d6b\">刷新</a></p>");
    return body;
}

} // namespace

void DevPages::install(HttpServer &server, ServiceContext &ctx)
{
    // Its buttons are forms a browser posts; only from this page itself.
    server.allowForms("/dev/.*");
    // The bare path redirects to the one with a trailing slash, where the page is served.
    server.get("/dev", [](const HttpRequest &, HttpResponse &res) { res.redirect("/dev/"); });
    server.get("/dev/", [&ctx](const HttpRequest &, HttpResponse &res) {
        sendPage(res, QStringLiteral("开发者页面"), overview(ctx));
    });

    // Opening the code's page is what "scanning" means here.
    server.get(R"(/dev/qr/([0-9a-f]{32}))", [&ctx](const HttpRequest &req, HttpResponse &res) {
        const QString qcode = QString::fromStdString(req.matches.at(1));
        // The code is marked scanned before the lookup, so the page shows the state after the
        // scan. An unknown code makes find return nothing, which leads to the 404 below.
        ctx.qr.markScanned(qcode);
        const auto entry = ctx.qr.find(qcode);
        if (!entry) {
            res.status = 404;
            sendPage(res, QStringLiteral("二维码不存在"), QStringLiteral("<h1>二维码不存在</h1>"));
            return;
        }
        QString body = QStringLiteral("<h1>Qirvo 扫码登录</h1><p>二维码 <code>%1</code></p>").arg(qcode);
        // An expired code gets a notice, a scanned one gets the approve and cancel forms, and any
        // other status is shown by name.
        if (entry->expired)
            body += QStringLiteral("<p>二维码已过期，请在电脑上重新获取。</p>");
        else if (entry->status == QrSignIn::Scanned)
            body += QStringLiteral("<p>电脑端请求登录 Qirvo，是否允许？</p>") + approveForms(qcode);
        else
            body += QStringLiteral("<p>状态：%1</p>").arg(QString::fromUtf8(statusName(entry->status)));
        body += QStringLiteral("<p><a href=\"/dev/\" style=\"color:#ff9d6b\">返回开发者页面</a></p>");
        sendPage(res, QStringLiteral("扫码登录"), body);
    });

    server.post(
        R"(/dev/qr/([0-9a-f]{32})/(approve|cancel))", [&ctx](const HttpRequest &req, HttpResponse &res) {
            const QString qcode = QString::fromStdString(req.matches.at(1));
            // The route pattern allows only "approve" or "cancel", so anything that is not approve
            // is a cancel.
            const bool approve = req.matches.at(2) == "approve";
            const QString nickname = nicknameFrom(req);
            // Approving passes the nickname prefixed with "wx-dev:" together with the plain
            // nickname. Cancelling uses only the code.
            const bool done = approve ? ctx.qr.approve(qcode, QStringLiteral("wx-dev:") + nickname, nickname)
                                      : ctx.qr.cancel(qcode);
            if (!done) {
                // 409 when QrSignIn refuses the change, for example because the code was already
                // handled or has expired.
                res.status = 409;
                sendPage(res, QStringLiteral("无法处理"),
                    QStringLiteral("<h1>这个二维码已经处理过或已过期</h1><p><a href=\"/dev/\" "
                                   "style=\"color:#ff9d6b\">返回</a></p>"));
                return;
            }
            // 303 makes the browser follow with a GET of the code's page, so a refresh there does
            // not post the form again.
            res.redirect(QStringLiteral("/dev/qr/%1").arg(qcode).toStdString(), 303);
        });

    server.post("/dev/wechat-code", [&ctx](const HttpRequest &req, HttpResponse &res) {
        const QString nickname = nicknameFrom(req);
        // The nickname goes into the page escaped.
        const QString code = ctx.qr.issueAuthCode(QStringLiteral("wx-dev:") + nickname, nickname);
        sendPage(res, QStringLiteral("微信授权码"),
            QStringLiteral("<h1>微信授权码</h1><p>昵称：%1</p><p><code>%2</code></p><p "
                           "class=\"muted\">五分钟内有效，只能使用一次。</p>"
                           "<p><a href=\"/dev/\" style=\"color:#ff9d6b\">返回</a></p>")
                .arg(escape(nickname), code));
    });
}

/*
 * Registers the home-page endpoints: tutorials, the live section and its booking, the floating
 * tip, template categories and details, and writing an article from a template. Booked courses are
 * read from the bookings table on each request, so a reply shows what is stored. An article is
 * returned whole, or paced out as an event stream when the body's stream flag is true.
 */
#include "HomeApi.h"

#include "ApiReply.h"
#include "ApiRouter.h"
#include "Copywriter.h"
#include "HttpMessage.h"
#include "SeedCatalogue.h"
#include "ServiceContext.h"
#include "Store.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

using Call = ApiRouter::Call;
using Access = ApiRouter::Access;

// The ids of the courses this user has booked; an empty set when there are none.
QSet<qint64> bookedBy(ServiceContext &ctx, qint64 userId)
{
    QSet<qint64> booked;
    for (const QVariantMap &row :
        ctx.store.select(QStringLiteral("SELECT course_id FROM bookings WHERE user_id = ?"), {userId}))
        booked.insert(row.value(QStringLiteral("course_id")).toLongLong());
    return booked;
}

// Sends the pieces of a streamed article in order, each after its pause.
void streamArticle(HttpResponse &res, const QString &article)
{
    // Each piece's delay is turned into milliseconds and its bytes are moved, then the whole list
    // is handed to the response to send with those pauses.
    std::vector<HttpResponse::Piece> pieces;
    for (Copywriter::Piece &piece : Copywriter::streamPieces(article))
        pieces.push_back({std::chrono::milliseconds(piece.delayMs), std::move(piece.bytes)});
    res.sendPaced("text/event-stream; charset=utf-8", std::move(pieces));
}

// The template named by `layout_id`; a 40004 reply when there is none.
std::optional<QJsonObject> requestedLayout(Call &call, ServiceContext &ctx)
{
    const auto layoutId = ApiReply::idValue(call.body.value(QStringLiteral("layout_id")));
    // A missing or unreadable layout_id and an unknown id get the same not-found reply.
    const auto layout = layoutId ? ctx.catalogue.layout(*layoutId) : std::nullopt;
    if (!layout)
        ApiReply::send(call.res, ApiReply::NotFound, QStringLiteral("模板不存在"));
    return layout;
}

} // namespace

void HomeApi::install(ApiRouter &router, ServiceContext &ctx)
{
    router.post("/api/video/course", Access::Session, [&ctx](Call &call) {
        const auto limit = ApiReply::idValue(call.body.value(QStringLiteral("limit")));
        // Any value idValue yields is used as the limit as it stands; without one the limit is
        // 200.
        ApiReply::ok(call.res,
            QJsonObject{
                {QStringLiteral("data"), ctx.catalogue.tutorials(call.base, limit ? int(*limit) : 200)}});
    });

    router.get("/api/course/list", Access::Session, [&ctx](Call &call) {
        ApiReply::ok(call.res, ctx.catalogue.liveSection(call.base, bookedBy(ctx, call.userId)));
    });

    router.get("/api/course/book", Access::Session, [&ctx](Call &call) {
        const auto courseId = ApiReply::idValue(call.body.value(QStringLiteral("course_id")));
        // An unreadable course_id and an unknown one both answer not found.
        if (!courseId || !ctx.catalogue.liveItem(*courseId)) {
            ApiReply::send(call.res, ApiReply::NotFound, QStringLiteral("直播不存在"));
            return;
        }
        // Without a device the booking is kept with an empty one (never NULL, which the column
        // refuses and "OR IGNORE" would drop without a word).
        QString device = call.body.value(QStringLiteral("device")).toString().left(128);
        if (device.isNull())
            device = QStringLiteral("");
        // Booking again is no change; the reply says booked only when the row is there.
        ctx.store.change(
            QStringLiteral("INSERT OR IGNORE INTO bookings (user_id, course_id, device, created_at) "
                           "VALUES (?, ?, ?, ?)"),
            {call.userId, *courseId, device, Store::now()});
        // Reading the bookings back tells a stored row apart from an insert that was ignored or
        // failed, and the same set feeds the reply.
        const QSet<qint64> booked = bookedBy(ctx, call.userId);
        if (!booked.contains(*courseId)) {
            ApiReply::send(call.res, ApiReply::ServerFault, QStringLiteral("预约失败，请稍后再试"));
            return;
        }
        ApiReply::send(call.res, ApiReply::Success, QStringLiteral("预约成功"),
            ctx.catalogue.liveSection(call.base, booked));
    });

    router.get("/api/tip/floating", Access::Session,
        [&ctx](Call &call) { ApiReply::ok(call.res, ctx.catalogue.tip(call.base)); });

    router.post("/api/layout", Access::Session,
        [&ctx](Call &call) { ApiReply::ok(call.res, ctx.catalogue.layoutCategories(call.base)); });

    router.post("/api/layout/detail", Access::Session, [&ctx](Call &call) {
        const auto layout = requestedLayout(call, ctx);
        if (!layout)
            return;
        ApiReply::ok(call.res, ctx.catalogue.layoutDetail(*layout));
    });

    router.post("/api/layout/send", Access::Session, [&ctx](Call &call) {
        const auto layout = requestedLayout(call, ctx);
        if (!layout)
            return;
        const Copywriter::Result written = Copywriter::compose(*layout, call.body);
        // A non-empty error from compose is sent as the bad-request message.
        if (!written.error.isEmpty()) {
            ApiReply::badRequest(call.res, written.error);
            return;
        }
        // A stream flag that flagValue cannot read counts as false, giving the whole answer in one
        // reply.
        if (ApiReply::flagValue(call.body.value(QStringLiteral("stream"))).value_or(false)) {
            streamArticle(call.res, written.article);
            return;
        }
        ApiReply::ok(call.res,
            QJsonObject{{QStringLiteral("answer"), written.article},
                {QStringLiteral("answer_type"), QStringLiteral("text")}});
    });
}

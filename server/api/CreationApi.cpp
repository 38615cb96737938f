/*
 * Registers the creation endpoints: catalogue lists, voice-sample addresses, music, the
 * sensitive-word check, submission, and listing and deleting the caller's works. Submission checks
 * the body in a fixed order (Unicode, segment array, each segment's length and words, total
 * narration, catalogue ids, speed, flags) and answers at the first failure. Only then are the work
 * row and its queue entry written in one store transaction, after which the queue is woken.
 * Listing reads rows and queue positions in one snapshot. The handlers capture the context by
 * reference, so it has to outlive the router's use of them.
 */
#include "CreationApi.h"

#include "ApiReply.h"
#include "ApiRouter.h"
#include "BodyText.h"
#include "MediaLibrary.h"
#include "SeedCatalogue.h"
#include "SensitiveWords.h"
#include "ServiceContext.h"
#include "Store.h"
#include "Storyboard.h"
#include "WorkLimits.h"
#include "WorkQueue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

using Call = ApiRouter::Call;
using Access = ApiRouter::Access;

// Submission and RefineApi's setText share this per-segment limit, so an edited shot cannot hold
// more than a submitted one.
constexpr int kFrameTextMaxLength = WorkLimits::kMaxShotTextLength;

// A positive value from idValue becomes the limit, capped at 1000: 5000 gives 1000, while a
// missing, zero or negative value gives the fallback.
int limitOf(const Call &call, const char *key, int fallback)
{
    const auto limit = ApiReply::idValue(call.body.value(QLatin1String(key)));
    return limit && *limit > 0 ? int(std::min<qint64>(*limit, 1000)) : fallback;
}

// voice_speed is sent as text with one decimal ("1.0"); numbers are accepted as well.
std::optional<int> speedTenths(const QJsonValue &value)
{
    // One digit before the point and at most two after it, so "10" or "1.255" fails here before
    // the range check.
    static const QRegularExpression decimal(QStringLiteral("^\\d(\\.\\d{1,2})?$"));
    // A JSON number is first written with one decimal, so 1.0 becomes "1.0"; text is only trimmed.
    QString text = value.isDouble() ? QString::number(value.toDouble(), 'f', 1) : value.toString().trimmed();
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    // Rounded to tenths, half away from zero: "1.25" gives 12.5 and then 13, stored later as
    // "1.3"; the bound of 5 to 30 tenths is 0.5 to 3.0.
    const int tenths = int(std::lround(text.toDouble() * 10));
    if (tenths < 5 || tenths > 30)
        return std::nullopt;
    return tenths;
}

// `texts` is JSON text holding an array of {"text": ...} objects (plain strings accepted too).
std::optional<QStringList> segmentTexts(Call &call)
{
    const QJsonValue field = call.body.value(QStringLiteral("texts"));
    QJsonArray array;
    if (field.isString()) {
        // A parse failure also yields a document that is not an array, so malformed text gets the
        // same answer.
        const QJsonDocument doc = QJsonDocument::fromJson(field.toString().toUtf8());
        if (!doc.isArray()) {
            ApiReply::badRequest(call.res, QStringLiteral("texts 必须是 JSON 数组文本"));
            return std::nullopt;
        }
        array = doc.array();
    } else if (field.isArray()) {
        array = field.toArray();
    } else {
        ApiReply::badRequest(call.res, QStringLiteral("缺少 texts"));
        return std::nullopt;
    }
    // The count is checked before any item, so an oversized array is refused without looking at
    // its texts.
    if (array.size() > WorkLimits::kMaxShots) {
        ApiReply::badRequest(call.res, QStringLiteral("分段过多，最多%1段").arg(WorkLimits::kMaxShots));
        return std::nullopt;
    }
    QStringList texts;
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue item = array.at(i);
        // An object contributes its text member; anything else is taken as the text itself, and a
        // non-string ends the request with the segment's 1-based number.
        const QJsonValue text = item.isObject() ? item.toObject().value(QStringLiteral("text")) : item;
        if (!text.isString()) {
            ApiReply::badRequest(call.res, QStringLiteral("第%1段缺少文本").arg(i + 1));
            return std::nullopt;
        }
        // `texts` is JSON inside a text, so it can spell a lone surrogate of its own.
        if (!Store::isValidText(text.toString())) {
            ApiReply::badRequest(
                call.res, QStringLiteral("第%1段包含无法识别的字符，请删除后再试").arg(i + 1));
            return std::nullopt;
        }
        // Texts are kept untrimmed: submit trims them, while the sensitive-word check reports them
        // as sent. An empty array gives an empty list.
        texts << text.toString();
    }
    return texts;
}

// Media addresses are kept as paths, so they follow the address the caller used.
QString mediaUrl(const QString &base, const QString &path)
{
    // With base "B", "/media/a.mp4" becomes "B/media/a.mp4"; a value not starting with a slash,
    // including an empty one, is returned unchanged.
    return path.startsWith(QLatin1Char('/')) ? base + path : path;
}

// `ahead`: the jobs ahead of each of the user's waiting works.
QJsonObject workItem(const QVariantMap &row, const QHash<qint64, int> &ahead, const QString &base)
{
    const qint64 id = row.value(QStringLiteral("id")).toLongLong();
    const int status = row.value(QStringLiteral("status")).toInt();
    // wait_work_num is filled only for status 0, and a waiting work missing from ahead shows 0.
    return QJsonObject{
        {QStringLiteral("work_id"), id},
        {QStringLiteral("status"), status},
        {QStringLiteral("wait_work_num"), status == 0 ? ahead.value(id) : 0},
        {QStringLiteral("description"), row.value(QStringLiteral("description")).toString()},
        {QStringLiteral("first_text"), row.value(QStringLiteral("first_text")).toString()},
        {QStringLiteral("video_cover_url"),
            mediaUrl(base, row.value(QStringLiteral("video_cover_url")).toString())},
        {QStringLiteral("video_url"), mediaUrl(base, row.value(QStringLiteral("video_url")).toString())},
        {QStringLiteral("created_at"), row.value(QStringLiteral("created_at")).toString()},
        {QStringLiteral("is_description"), row.value(QStringLiteral("is_description")).toInt()},
        {QStringLiteral("is_subtitles"), row.value(QStringLiteral("is_subtitles")).toInt()},
        {QStringLiteral("bgm_id"), row.value(QStringLiteral("bgm_id")).toLongLong()},
        {QStringLiteral("style_id"), row.value(QStringLiteral("style_id")).toLongLong()},
        {QStringLiteral("size_id"), row.value(QStringLiteral("size_id")).toLongLong()},
    };
}

// Validates in order and answers at the first failure, so one request gets one error; nothing is
// written until every check passes.
void submit(Call &call, ServiceContext &ctx)
{
    if (!BodyText::isValid(call))
        return;
    const auto texts = segmentTexts(call);
    if (!texts)
        return;
    if (texts->isEmpty()) {
        ApiReply::badRequest(call.res, QStringLiteral("文案内容不能为空"));
        return;
    }
    QJsonArray segments;
    qsizetype narration = 0;
    for (qsizetype i = 0; i < texts->size(); ++i) {
        const QString text = texts->at(i).trimmed();
        // Narration counts trimmed UTF-16 code units across all segments. The total is compared
        // only after the loop, so a per-segment error is reported before an over-long total.
        narration += text.size();
        if (text.isEmpty()) {
            ApiReply::badRequest(call.res, QStringLiteral("第%1段内容为空").arg(i + 1));
            return;
        }
        if (text.size() > kFrameTextMaxLength) {
            ApiReply::badRequest(
                call.res, QStringLiteral("第%1段超过%2字").arg(i + 1).arg(kFrameTextMaxLength));
            return;
        }
        const QStringList words = ctx.sensitiveWords.find(text);
        if (!words.isEmpty()) {
            ApiReply::send(call.res, ApiReply::SensitiveText,
                QStringLiteral("第%1段包含敏感词：%2").arg(i + 1).arg(words.join(QStringLiteral("、"))));
            return;
        }
        // Segments keep the trimmed text and an empty description; this array is what gets stored
        // as the work's texts.
        segments << QJsonObject{{QStringLiteral("text"), text}, {QStringLiteral("description"), QString()}};
    }
    if (narration > WorkLimits::kMaxNarrationLength) {
        ApiReply::badRequest(call.res,
            QStringLiteral("文案总字数超过%1字，请删减后再提交").arg(WorkLimits::kMaxNarrationLength));
        return;
    }
    const auto styleId = ApiReply::idValue(call.body.value(QStringLiteral("style_id")));
    if (!styleId || !ctx.catalogue.style(*styleId)) {
        ApiReply::badRequest(call.res, QStringLiteral("画面风格不存在"));
        return;
    }
    const auto commentatorId = ApiReply::idValue(call.body.value(QStringLiteral("commentator_id")));
    // Commentator 0 is accepted without a catalogue lookup, unlike the voice demo, which needs a
    // real one; style and size have no such exemption.
    if (!commentatorId || (*commentatorId != 0 && !ctx.catalogue.commentator(*commentatorId))) {
        ApiReply::badRequest(call.res, QStringLiteral("配音角色不存在"));
        return;
    }
    const auto tenths = speedTenths(call.body.value(QStringLiteral("voice_speed")));
    if (!tenths) {
        ApiReply::badRequest(call.res, QStringLiteral("语速应在0.5到3.0之间"));
        return;
    }
    const auto bgmId = ApiReply::idValue(call.body.value(QStringLiteral("bgm_id")));
    // Music id 0 likewise skips the catalogue lookup.
    if (!bgmId || (*bgmId != 0 && !ctx.catalogue.track(*bgmId))) {
        ApiReply::badRequest(call.res, QStringLiteral("背景音乐不存在"));
        return;
    }
    const auto sizeId = ApiReply::idValue(call.body.value(QStringLiteral("size_id")));
    if (!sizeId || !ctx.catalogue.size(*sizeId)) {
        ApiReply::badRequest(call.res, QStringLiteral("视频尺寸不存在"));
        return;
    }
    const auto description = ApiReply::flagValue(call.body.value(QStringLiteral("is_description")));
    const auto subtitles = ApiReply::flagValue(call.body.value(QStringLiteral("is_subtitles")));
    if (!description || !subtitles) {
        ApiReply::badRequest(call.res, QStringLiteral("is_description 和 is_subtitles 必须是布尔值"));
        return;
    }

    qint64 workId = -1;
    std::optional<QString> refusal;
    const bool stored = ctx.store.transaction([&] {
        workId = ctx.store.insert(QStringLiteral("INSERT INTO works (user_id, status, texts, first_text, "
                                                 "style_id, commentator_id, voice_speed, "
                                                 "bgm_id, size_id, is_description, is_subtitles, created_at) "
                                                 "VALUES (?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {call.userId, QString::fromUtf8(QJsonDocument(segments).toJson(QJsonDocument::Compact)),
                segments.first().toObject().value(QStringLiteral("text")).toString(), *styleId,
                *commentatorId, QString::number(*tenths / 10.0, 'f', 1), *bgmId, *sizeId,
                *description ? 1 : 0, *subtitles ? 1 : 0, Store::now()});
        // The work and its place in the queue are stored together or not at all.
        refusal = ctx.queue.enqueue(workId, int(segments.size()));
        return !refusal;
    });
    // A refusal also makes the transaction report failure, so it is tested first to answer
    // TooManyRequests rather than the generic fault.
    if (refusal) {
        ApiReply::send(call.res, ApiReply::TooManyRequests, *refusal);
        return;
    }
    if (!stored) {
        ApiReply::send(call.res, ApiReply::ServerFault, QStringLiteral("提交失败，请稍后再试"));
        return;
    }
    // The queue is woken only after the transaction has ended, and the reply carries the ticket
    // for the new work.
    ctx.queue.wake();
    ApiReply::send(call.res, ApiReply::Success, QStringLiteral("提交成功"), ctx.queue.ticket(workId));
}

// Unlike submit, texts are checked as sent, with no trimming or length limits, and every segment
// is reported, sensitive or not.
void checkSensitiveWords(Call &call, ServiceContext &ctx)
{
    if (!BodyText::isValid(call))
        return;
    const auto texts = segmentTexts(call);
    if (!texts)
        return;
    QJsonArray results;
    for (const QString &text : *texts) {
        const QStringList words = ctx.sensitiveWords.find(text);
        results << QJsonObject{{QStringLiteral("text"), text},
            {QStringLiteral("is_sensitive"), !words.isEmpty()},
            {QStringLiteral("words"), QJsonArray::fromStringList(words)},
            {QStringLiteral("description"), QString()}};
    }
    ApiReply::ok(call.res, results);
}

} // namespace

void CreationApi::install(ApiRouter &router, ServiceContext &ctx)
{
    // The demo address is built from the address the caller used, like the media paths.
    router.post("/api/tool/config", Access::Session, [](Call &call) {
        ApiReply::ok(call.res,
            QJsonObject{{QStringLiteral("video"),
                QJsonObject{{QStringLiteral("video_demo_url"),
                    call.base + QStringLiteral("/media/course/demo.mp4")}}}});
    });

    router.post("/api/video/config", Access::Session, [&ctx](Call &call) {
        // The limit is read from the key "limgi" and is passed to each of the three lists.
        const int limit = limitOf(call, "limgi", 200);
        ApiReply::ok(call.res,
            QJsonObject{{QStringLiteral("styles"), ctx.catalogue.styles(call.base, limit)},
                {QStringLiteral("sizes"), ctx.catalogue.sizes(limit)},
                {QStringLiteral("commentators"), ctx.catalogue.commentators(call.base, limit)}});
    });

    router.post("/api/video/voiceDemo", Access::Session, [&ctx](Call &call) {
        const auto commentatorId = ApiReply::idValue(call.body.value(QStringLiteral("commentator_id")));
        // Here commentator 0 is refused, since a sample needs a real voice; the sample's name
        // comes from the id and the speed in tenths.
        if (!commentatorId || !ctx.catalogue.commentator(*commentatorId)) {
            ApiReply::badRequest(call.res, QStringLiteral("请先选择配音角色"));
            return;
        }
        const auto tenths = speedTenths(call.body.value(QStringLiteral("voice_speed")));
        if (!tenths) {
            ApiReply::badRequest(call.res, QStringLiteral("语速应在0.5到3.0之间"));
            return;
        }
        ApiReply::ok(call.res,
            QJsonObject{{QStringLiteral("voice_url"),
                QStringLiteral("%1/media/voice/%2")
                    .arg(call.base, MediaLibrary::voiceSampleName(*commentatorId, *tenths))}});
    });

    router.post("/api/video/bgm", Access::Session, [&ctx](Call &call) {
        ApiReply::ok(call.res,
            QJsonObject{
                {QStringLiteral("data"), ctx.catalogue.tracks(call.base, limitOf(call, "limit", 200))}});
    });

    // These two routes, which take segment arrays, pass ApiRouter::kTextsBody where the others use
    // the default.
    router.post(
        "/api/video/checkSensitiveWords", Access::Session,
        [&ctx](Call &call) { checkSensitiveWords(call, ctx); }, ApiRouter::kTextsBody);

    router.post(
        "/api/video/worksSubmit", Access::Session, [&ctx](Call &call) { submit(call, ctx); },
        ApiRouter::kTextsBody);

    router.post("/api/video/works", Access::Session, [&ctx](Call &call) {
        // One snapshot: the line cannot move a work on between its row and its place in the
        // queue. It waits for no writer.
        QJsonArray works;
        ctx.store.snapshot([&] {
            // Newest first, at most limit rows, with 300 by default.
            const auto rows = ctx.store.select(
                QStringLiteral("SELECT * FROM works WHERE user_id = ? ORDER BY id DESC LIMIT ?"),
                {call.userId, limitOf(call, "limit", 300)});
            // The queue is asked for positions only when at least one listed row is still waiting.
            const bool waiting = std::any_of(rows.begin(), rows.end(),
                [](const QVariantMap &row) { return row.value(QStringLiteral("status")).toInt() == 0; });
            const QHash<qint64, int> ahead
                = waiting ? ctx.queue.worksAhead(call.userId) : QHash<qint64, int>();
            for (const QVariantMap &row : rows)
                works << workItem(row, ahead, call.base);
        });
        ApiReply::ok(call.res, QJsonObject{{QStringLiteral("data"), works}});
    });

    router.post("/api/video/worksDelete", Access::Session, [&ctx](Call &call) {
        const auto workId = ApiReply::idValue(call.body.value(QStringLiteral("work_id")));
        if (!workId) {
            ApiReply::badRequest(call.res, QStringLiteral("缺少作品编号"));
            return;
        }
        // The media paths are read before the delete, since the row is gone afterwards.
        const QVariantMap media = ctx.store.selectOne(
            QStringLiteral("SELECT video_url, video_cover_url FROM works WHERE id = ? AND user_id = ?"),
            {*workId, call.userId});
        // Only a delete of exactly one row of this caller counts, so another user's work and a
        // missing one both answer not found.
        if (ctx.store.change(
                QStringLiteral("DELETE FROM works WHERE id = ? AND user_id = ?"), {*workId, call.userId})
            != 1) {
            ApiReply::send(call.res, ApiReply::NotFound, QStringLiteral("作品不存在"));
            return;
        }
        // Files are cleaned up only after the row is gone.
        ctx.storyboard.removeUnusedPictures();
        ctx.storyboard.removeWorkMedia({media.value(QStringLiteral("video_url")).toString(),
            media.value(QStringLiteral("video_cover_url")).toString()});
        ApiReply::send(call.res, ApiReply::Success, QStringLiteral("删除成功"));
    });
}

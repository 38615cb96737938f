/*
 * Registers the endpoints that refine a work after it was made: listing its shots and each shot's
 * candidate pictures, deleting or restoring a shot, marking a candidate seen or choosing it,
 * queuing a face repair or scene repaint, editing a shot's text, and assembling the work again.
 * Each handler first resolves the work, shot and candidate through Storyboard lookups tied to the
 * caller, so ids of other users answer as missing. Handlers that add a queue entry do it in one
 * store transaction with their write and wake the queue only afterwards.
 */
#include "RefineApi.h"

#include "ApiReply.h"
#include "ApiRouter.h"
#include "BodyText.h"
#include "SeedCatalogue.h"
#include "SensitiveWords.h"
#include "ServiceContext.h"
#include "Store.h"
#include "Storyboard.h"
#include "WorkLimits.h"
#include "WorkQueue.h"

#include <QJsonArray>
#include <QLoggingCategory>

// Debug output for queued repaints goes under this category.
Q_LOGGING_CATEGORY(lcRefine, "qirvo.server.refine")

namespace {

using Call = ApiRouter::Call;
using Access = ApiRouter::Access;

// The text editor lets the user type 150 UTF-16 code units, so an edited text may be that long.
constexpr int kPromptMaxLength = 200;

// Another user's work or shot gets the same answer as a missing one, so nothing about it shows.
std::optional<QVariantMap> callerWork(Call &call, ServiceContext &ctx)
{
    // A missing or unreadable work_id is a bad request; an id that ownWork does not return for
    // this caller is not found.
    const auto workId = ApiReply::idValue(call.body.value(QStringLiteral("work_id")));
    if (!workId) {
        ApiReply::badRequest(call.res, QStringLiteral("缺少作品编号"));
        return std::nullopt;
    }
    auto work = ctx.storyboard.ownWork(call.userId, *workId);
    if (!work)
        ApiReply::send(call.res, ApiReply::NotFound, QStringLiteral("作品不存在"));
    return work;
}

std::optional<QVariantMap> callerFrame(Call &call, ServiceContext &ctx)
{
    // Same pattern as callerWork, for the shot named by detail_id.
    const auto frameId = ApiReply::idValue(call.body.value(QStringLiteral("detail_id")));
    if (!frameId) {
        ApiReply::badRequest(call.res, QStringLiteral("缺少镜头编号"));
        return std::nullopt;
    }
    auto frame = ctx.storyboard.ownFrame(call.userId, *frameId);
    if (!frame)
        ApiReply::send(call.res, ApiReply::NotFound, QStringLiteral("镜头不存在"));
    return frame;
}

// The candidate named by `repaint_id`, which must be one of that shot's pictures.
std::optional<QVariantMap> frameCandidate(Call &call, ServiceContext &ctx, qint64 frameId)
{
    const auto candidateId = ApiReply::idValue(call.body.value(QStringLiteral("repaint_id")));
    if (!candidateId) {
        ApiReply::badRequest(call.res, QStringLiteral("缺少图片编号"));
        return std::nullopt;
    }
    // The lookup takes the shot's id, so a picture of another shot is answered as not found.
    auto candidate = ctx.storyboard.candidate(frameId, *candidateId);
    if (!candidate)
        ApiReply::send(call.res, ApiReply::NotFound, QStringLiteral("图片不存在"));
    return candidate;
}

QString setTypeOf(const Call &call)
{
    // A set_type that textValue cannot read becomes empty, which every caller refuses; trimming
    // makes " 1 " count as 1.
    return ApiReply::textValue(call.body.value(QStringLiteral("set_type"))).value_or(QString()).trimmed();
}

void storeFault(Call &call)
{
    ApiReply::send(call.res, ApiReply::ServerFault, QStringLiteral("保存失败，请稍后再试"));
}

// set_type 1 deletes the shot and 2 restores it, both without a candidate; 3 marks the named
// candidate seen and 4 makes it the shot's picture.
void setFrame(Call &call, ServiceContext &ctx)
{
    const auto frame = callerFrame(call, ctx);
    if (!frame)
        return;
    const qint64 frameId = frame->value(QStringLiteral("id")).toLongLong();
    const QString setType = setTypeOf(call);
    if (setType == QLatin1String("1") || setType == QLatin1String("2")) {
        const bool deleting = setType == QLatin1String("1");
        if (!ctx.storyboard.setDeleted(frameId, deleting)) {
            storeFault(call);
            return;
        }
        ApiReply::send(
            call.res, ApiReply::Success, deleting ? QStringLiteral("删除成功") : QStringLiteral("恢复成功"));
        return;
    }
    if (setType != QLatin1String("3") && setType != QLatin1String("4")) {
        ApiReply::badRequest(call.res, QStringLiteral("set_type 只能是 1、2、3 或 4"));
        return;
    }
    // Only types 3 and 4 need repaint_id, so it is looked up after the type is known.
    const auto candidate = frameCandidate(call, ctx, frameId);
    if (!candidate)
        return;
    const qint64 candidateId = candidate->value(QStringLiteral("id")).toLongLong();
    if (setType == QLatin1String("3")) {
        if (!ctx.storyboard.markSeen(candidateId)) {
            storeFault(call);
            return;
        }
        ApiReply::send(call.res, ApiReply::Success, QStringLiteral("已查看"));
        return;
    }
    // A candidate with painting_status below 2 is refused as still being painted, so a shot cannot
    // switch to it early.
    if (candidate->value(QStringLiteral("painting_status")).toInt() < 2) {
        ApiReply::badRequest(call.res, QStringLiteral("图片还在生成中，请稍后再试"));
        return;
    }
    if (!ctx.storyboard.use(frameId, candidateId)) {
        storeFault(call);
        return;
    }
    ApiReply::send(call.res, ApiReply::Success, QStringLiteral("设置成功"));
}

// Checks run from the body's text to the shot, its source candidate, the type and the prompt; the
// first failure answers.
void startRepaint(Call &call, ServiceContext &ctx)
{
    if (!BodyText::isValid(call))
        return;
    const auto frame = callerFrame(call, ctx);
    if (!frame)
        return;
    const qint64 frameId = frame->value(QStringLiteral("id")).toLongLong();
    const auto source = frameCandidate(call, ctx, frameId);
    if (!source)
        return;
    const QString setType = setTypeOf(call);
    if (setType != QLatin1String("1") && setType != QLatin1String("2")) {
        ApiReply::badRequest(call.res, QStringLiteral("set_type 只能是 1（面部修复）或 2（场景精修）"));
        return;
    }
    const QJsonValue promptField = call.body.value(QStringLiteral("prompt_zh"));
    // An absent or null prompt_zh is an empty prompt; only another kind of value is refused.
    if (!promptField.isUndefined() && !promptField.isNull() && !promptField.isString()) {
        ApiReply::badRequest(call.res, QStringLiteral("prompt_zh 必须是文本"));
        return;
    }
    const QString prompt = promptField.toString().trimmed();
    // The limit counts trimmed UTF-16 code units: 200 passes, 201 is refused.
    if (prompt.size() > kPromptMaxLength) {
        ApiReply::badRequest(call.res, QStringLiteral("画面描述不能超过%1字").arg(kPromptMaxLength));
        return;
    }
    const auto kind = setType == QLatin1String("1") ? Storyboard::FaceRepair : Storyboard::SceneRepaint;
    // The new candidate and its job in the queue together, refused together at a limit.
    std::optional<qint64> id;
    std::optional<QString> refusal;
    ctx.store.transaction([&] {
        id = ctx.storyboard.repaint(frameId, *source, kind, prompt);
        if (!id)
            return false;
        refusal = ctx.queue.enqueueRepaint(*id);
        return !refusal;
    });
    // A refusal leaves id set, so it is tested before the missing id to answer TooManyRequests.
    if (refusal) {
        ApiReply::send(call.res, ApiReply::TooManyRequests, *refusal);
        return;
    }
    if (!id) {
        ApiReply::send(call.res, ApiReply::ServerFault, QStringLiteral("图片生成失败，请稍后再试"));
        return;
    }
    // The line paints it in the background; the shot shows it as being painted until then.
    ctx.queue.wake();
    qCDebug(lcRefine) << "shot" << frameId << "repaint queued as candidate" << *id;
    // The reply names the kind and returns both the shot id and the new candidate id.
    ApiReply::send(call.res, ApiReply::Success,
        QStringLiteral("%1已开始，图片生成中，完成后可在图片列表中选用").arg(Storyboard::kindName(kind)),
        QJsonObject{{QStringLiteral("detail_id"), frameId}, {QStringLiteral("repaint_id"), *id}});
}

// The text is trimmed, then held to the same empty, length and sensitive-word rules as a submitted
// segment.
void setText(Call &call, ServiceContext &ctx)
{
    if (!BodyText::isValid(call))
        return;
    const auto frame = callerFrame(call, ctx);
    if (!frame)
        return;
    const auto text = ApiReply::textValue(call.body.value(QStringLiteral("text")));
    const QString trimmed = text.value_or(QString()).trimmed();
    if (trimmed.isEmpty()) {
        ApiReply::badRequest(call.res, QStringLiteral("字幕内容不能为空"));
        return;
    }
    // The limit and the words of a submission: an edited shot is assembled like a submitted one.
    if (trimmed.size() > WorkLimits::kMaxShotTextLength) {
        // The message numbers the segment by the shot's position column.
        ApiReply::badRequest(call.res,
            QStringLiteral("第%1段超过%2字")
                .arg(frame->value(QStringLiteral("position")).toLongLong())
                .arg(WorkLimits::kMaxShotTextLength));
        return;
    }
    const QStringList words = ctx.sensitiveWords.find(trimmed);
    if (!words.isEmpty()) {
        ApiReply::send(call.res, ApiReply::SensitiveText,
            QStringLiteral("字幕内容包含敏感词：%1").arg(words.join(QStringLiteral("、"))));
        return;
    }
    // The trimmed text is what gets stored.
    if (!ctx.storyboard.setText(frame->value(QStringLiteral("id")).toLongLong(), trimmed)) {
        storeFault(call);
        return;
    }
    ApiReply::send(call.res, ApiReply::Success, QStringLiteral("修改成功"));
}

// Assembles a work again with new subtitle, description and music options from its current shots.
void submitRepaint(Call &call, ServiceContext &ctx)
{
    const auto work = callerWork(call, ctx);
    if (!work)
        return;
    const qint64 workId = work->value(QStringLiteral("id")).toLongLong();
    const auto description = ApiReply::flagValue(call.body.value(QStringLiteral("is_description")));
    const auto subtitles = ApiReply::flagValue(call.body.value(QStringLiteral("is_subtitles")));
    if (!description || !subtitles) {
        ApiReply::badRequest(call.res, QStringLiteral("is_description 和 is_subtitles 必须是布尔值"));
        return;
    }
    const auto bgmId = ApiReply::idValue(call.body.value(QStringLiteral("bgm_id")));
    // Music id 0 is accepted without a catalogue lookup, as in submission.
    if (!bgmId || (*bgmId != 0 && !ctx.catalogue.track(*bgmId))) {
        ApiReply::badRequest(call.res, QStringLiteral("背景音乐不存在"));
        return;
    }
    // The count of shots not deleted sizes the queue entry; with none there is nothing to
    // assemble.
    const int frames = ctx.storyboard.activeFrameCount(workId);
    if (frames == 0) {
        ApiReply::badRequest(call.res, QStringLiteral("镜头已全部删除，无法合成视频"));
        return;
    }
    // Edited texts may have grown past what a submission may hold.
    qsizetype narration = 0;
    // Totals the trimmed UTF-16 length over the shots the storyboard returns for the work.
    for (const Storyboard::Shot &shot : ctx.storyboard.shots(workId))
        narration += shot.text.trimmed().size();
    if (narration > WorkLimits::kMaxNarrationLength) {
        ApiReply::badRequest(call.res,
            QStringLiteral("文案总字数超过%1字，请删减后再合成").arg(WorkLimits::kMaxNarrationLength));
        return;
    }
    // The check and the new queue row in one transaction, so two re-assemblies of a work
    // cannot both pass the check.
    bool busy = false;
    std::optional<QString> refusal;
    ctx.store.transaction([&] {
        busy = ctx.queue.contains(workId);
        if (busy)
            return false;
        // The work goes back to status 0 with the new options before it is queued.
        ctx.store.change(
            QStringLiteral(
                "UPDATE works SET status = 0, is_description = ?, is_subtitles = ?, bgm_id = ? WHERE id = ?"),
            {*description ? 1 : 0, *subtitles ? 1 : 0, *bgmId, workId});
        refusal = ctx.queue.enqueue(workId, frames);
        return !refusal;
    });
    // busy also makes the lambda return false, so it is answered before refusal; the two are never
    // both set, since a busy work returns before enqueue runs.
    if (busy) {
        ApiReply::send(call.res, ApiReply::WorkBusy, QStringLiteral("作品正在排队或制作中，请完成后再合成"));
        return;
    }
    if (refusal) {
        ApiReply::send(call.res, ApiReply::TooManyRequests, *refusal);
        return;
    }
    // The queue wakes only after the transaction, and the reply carries the work's ticket.
    ctx.queue.wake();
    ApiReply::send(call.res, ApiReply::Success, QStringLiteral("已提交合成，请稍后在我的视频中查看"),
        ctx.queue.ticket(workId));
}

} // namespace

void RefineApi::install(ApiRouter &router, ServiceContext &ctx)
{
    // Lists a work's shots with media addresses built from the caller's base.
    router.post("/api/video/worksDetailList", Access::Session, [&ctx](Call &call) {
        const auto work = callerWork(call, ctx);
        if (!work)
            return;
        ApiReply::ok(call.res,
            QJsonObject{{QStringLiteral("list"),
                ctx.storyboard.frames(work->value(QStringLiteral("id")).toLongLong(), call.base)}});
    });

    // Lists one shot's candidate pictures after the shot's ownership check.
    router.post("/api/video/worksDetailRepaintList", Access::Session, [&ctx](Call &call) {
        const auto frame = callerFrame(call, ctx);
        if (!frame)
            return;
        ApiReply::ok(call.res,
            QJsonObject{{QStringLiteral("list"),
                ctx.storyboard.candidates(frame->value(QStringLiteral("id")).toLongLong(), call.base)}});
    });

    router.post(
        "/api/video/setWorksDetailRepaint", Access::Session, [&ctx](Call &call) { setFrame(call, ctx); });
    router.post("/api/video/startRepaint", Access::Session, [&ctx](Call &call) { startRepaint(call, ctx); });
    router.post("/api/video/setText", Access::Session, [&ctx](Call &call) { setText(call, ctx); });
    router.post(
        "/api/video/worksSubmitRepaint", Access::Session, [&ctx](Call &call) { submitRepaint(call, ctx); });
}

/*
 * Registers the account routes: QR, tourist and WeChat sign-in, the current user, account
 * deletion, phone binding by SMS code, and stored reports and feedback. Each handler checks its
 * body field by field, answers at the first failure and returns, then calls Accounts, SmsCodes or
 * QrSignIn on the shared ServiceContext and replies through ApiReply. Every sign-in path ends in
 * signIn, which opens a session and returns its token together with the user record. QR polls are
 * held without a waiting thread: the router answers later, when the code changes or the hold runs
 * out.
 */
#include "AccountApi.h"

#include "Accounts.h"
#include "ApiReply.h"
#include "ApiRouter.h"
#include "BodyText.h"
#include "QrSignIn.h"
#include "ServiceContext.h"
#include "SmsCodes.h"
#include "Store.h"
#include "Storyboard.h"

#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAccount, "qirvo.server.account")

namespace {

using Call = ApiRouter::Call;
using Access = ApiRouter::Access;

void signIn(Call &call, ServiceContext &ctx, qint64 userId, const QJsonObject &data = QJsonObject())
{
    // A user id of zero or less opens no session and gets the same server-fault reply as a session
    // that could not be opened.
    const QString token = userId > 0 ? ctx.accounts.openSession(userId) : QString();
    if (token.isEmpty()) {
        ApiReply::send(call.res, ApiReply::ServerFault, QStringLiteral("登录失败，请稍后再试"));
        return;
    }
    // Extra fields from the caller, such as qr_status from a QR poll, are passed along with the
    // token and the user record.
    ApiReply::send(call.res, ApiReply::Success, QStringLiteral("登录成功"), data,
        QJsonObject{{QStringLiteral("token"), token},
            {QStringLiteral("user"), ctx.accounts.userRecord(userId, call.base)}});
}

// A short text field: present, a text, not blank, at most `maxLength` UTF-16 units.
std::optional<QString> requiredText(Call &call, const char *key, int maxLength, const QString &label)
{
    const QJsonValue value = call.body.value(QLatin1String(key));
    const auto text = ApiReply::textValue(value);
    // Whitespace alone counts as missing, but the length check below uses the untrimmed text, so
    // padding counts toward maxLength; the callers trim afterwards.
    if (!text || text->trimmed().isEmpty()) {
        ApiReply::badRequest(call.res, QStringLiteral("请填写%1").arg(label));
        return std::nullopt;
    }
    // The count is in UTF-16 units: with maxLength 128 a 129-unit text is refused, and a character
    // outside the BMP takes two units.
    if (text->size() > maxLength) {
        ApiReply::badRequest(call.res, QStringLiteral("%1不能超过%2个字").arg(label).arg(maxLength));
        return std::nullopt;
    }
    return text;
}

// An optional text field: absent or null is "", a text or a number is kept (cut to
// `maxLength` UTF-16 units when `cut`, else refused when longer); any other JSON type gets a
// 40000 reply and no value.
std::optional<QString> optionalText(
    Call &call, const char *key, int maxLength, bool cut, const QString &label)
{
    const QJsonValue value = call.body.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return QStringLiteral(""); // empty, not NULL: the column holds text
    const auto text = ApiReply::textValue(value);
    if (!text) {
        ApiReply::badRequest(call.res, QStringLiteral("%1格式错误").arg(label));
        return std::nullopt;
    }
    if (text->size() > maxLength && !cut) {
        ApiReply::badRequest(call.res, QStringLiteral("%1不能超过%2个字").arg(label).arg(maxLength));
        return std::nullopt;
    }
    // left() returns the whole text when it is shorter, so short texts pass unchanged; with cut, a
    // 200-unit device id and maxLength 128 keep the first 128.
    return text->left(maxLength);
}

void answerQrPoll(Call &call, ServiceContext &ctx, const QrSignIn::PollResult &poll)
{
    const QJsonObject status{{QStringLiteral("qr_status"), poll.status}};
    // Pending and Refused both answer success with only qr_status, so the client reads the state
    // from that field.
    switch (poll.kind) {
    case QrSignIn::PollResult::Pending:
    case QrSignIn::PollResult::Refused:
        ApiReply::ok(call.res, status);
        return;
    case QrSignIn::PollResult::SignIn:
        // A confirmed code maps the WeChat identity to a user and signs in, with qr_status sent
        // alongside the token.
        signIn(call, ctx, ctx.accounts.userForWechat(poll.openId, poll.nickname), status);
        return;
    case QrSignIn::PollResult::Expired:
        ApiReply::send(call.res, ApiReply::QrExpired, QStringLiteral("二维码已过期，请重新获取"));
        return;
    case QrSignIn::PollResult::Used:
        ApiReply::send(call.res, ApiReply::QrUsed, QStringLiteral("二维码已使用，请重新获取"));
        return;
    // Unknown falls out of the switch to the not-found reply below, which the returning cases
    // never reach.
    case QrSignIn::PollResult::Unknown:
        break;
    }
    ApiReply::send(call.res, ApiReply::NotFound, QStringLiteral("二维码不存在，请重新获取"));
}

void storeReport(Call &call, ServiceContext &ctx, const QString &kind)
{
    if (!BodyText::isValid(call))
        return;
    // Reports are free-form; only keep a bounded amount of them.
    if (QJsonDocument(call.body).toJson(QJsonDocument::Compact).size() > 8192) {
        // Measured on the compact re-encoding, so the client's own spacing does not count: 8193
        // bytes is refused, 8192 is kept.
        ApiReply::badRequest(call.res, QStringLiteral("上报内容过长"));
        return;
    }
    if (!ctx.accounts.recordReport(call.userId, kind, call.body)) {
        ApiReply::send(call.res, ApiReply::ServerFault, QStringLiteral("保存失败，请稍后再试"));
        return;
    }
    ApiReply::ok(call.res);
}

} // namespace

void AccountApi::install(ApiRouter &router, ServiceContext &ctx)
{
    router.post("/api/getOffWxQr", Access::Public, [&ctx](Call &call) {
        // The limit is per peer address and is checked before any code is created.
        if (!ctx.qr.allowNewCode(QString::fromStdString(call.req.peerAddress))) {
            ApiReply::send(
                call.res, ApiReply::TooManyRequests, QStringLiteral("获取二维码过于频繁，请稍后再试"));
            return;
        }
        const QString qcode = ctx.qr.create();
        // The picture URL is built from the request's base address and the code, under media/qr.
        ApiReply::ok(call.res,
            QJsonObject{
                {QStringLiteral("qcode"), qcode},
                {QStringLiteral("qr_img_url"), QStringLiteral("%1/media/qr/%2.png").arg(call.base, qcode)},
            });
    });

    router.post("/api/loginByQrOff", Access::Public, [&ctx](Call &call) {
        const QString qcode
            = ApiReply::textValue(call.body.value(QStringLiteral("qcode"))).value_or(QString());
        // A missing or non-text qcode becomes an empty string before the format check.
        if (!QrSignIn::isWellFormed(qcode)) {
            ApiReply::badRequest(call.res, QStringLiteral("二维码参数错误"));
            return;
        }
        // An undecided code is answered when it changes or the poll's time is up; no thread
        // waits meanwhile.
        const quint64 pollId = ctx.qr.newPollId();
        const ApiRouter::Later later = ApiRouter::answerLater(
            call, [&ctx, qcode, pollId](Call &held) { answerQrPoll(held, ctx, ctx.qr.poll(qcode, pollId)); });
        // When hold keeps the poll, it returns a deadline and is given later.now so that a change
        // can answer early. Without a deadline the poll is answered at once, e.g. when 64 polls
        // are already held.
        if (const auto until = ctx.qr.hold(qcode, pollId, later.now))
            later.at(*until);
        else
            later.now();
    });

    router.post("/api/touristLogin", Access::Public, [&ctx](Call &call) {
        if (!BodyText::isValid(call))
            return;
        // The length limit applies before trimming, while the trimmed id is what picks the
        // tourist's account.
        const auto touristId = requiredText(call, "tourist_id", 128, QStringLiteral("游客标识"));
        if (touristId)
            signIn(call, ctx, ctx.accounts.userForTourist(touristId->trimmed()));
    });

    router.post("/api/wechatLogin", Access::Public, [&ctx](Call &call) {
        const auto code = requiredText(call, "code", 128, QStringLiteral("授权码"));
        if (!code)
            return;
        // The code is trimmed before it is redeemed; an unknown code gets a not-found reply and
        // opens no session.
        const auto identity = ctx.qr.redeemAuthCode(code->trimmed());
        if (!identity) {
            ApiReply::send(call.res, ApiReply::NotFound, QStringLiteral("授权码无效或已过期"));
            return;
        }
        signIn(call, ctx, ctx.accounts.userForWechat(identity->first, identity->second));
    });

    router.post("/api/user", Access::Session,
        [&ctx](Call &call) { ApiReply::ok(call.res, ctx.accounts.userRecord(call.userId, call.base)); });

    router.post("/api/user/delete", Access::Session, [&ctx](Call &call) {
        // Without a value the deletion failed, and no file is removed from disk.
        const auto media = ctx.accounts.deleteUser(call.userId);
        if (!media) {
            ApiReply::send(call.res, ApiReply::ServerFault, QStringLiteral("注销失败，请稍后再试"));
            return;
        }
        qCInfo(lcAccount) << "user" << call.userId << "deleted";
        // Files are removed only after deleteUser has succeeded: first pictures nothing uses any
        // more, then the media it returned for this user's works.
        ctx.storyboard.removeUnusedPictures();
        ctx.storyboard.removeWorkMedia(*media);
        ApiReply::send(call.res, ApiReply::Success, QStringLiteral("注销成功"));
    });

    router.post("/api/auth/sendSms", Access::Session, [&ctx](Call &call) {
        const QString phone
            = ApiReply::textValue(call.body.value(QStringLiteral("phone"))).value_or(QString());
        if (!SmsCodes::isPhoneNumber(phone)) {
            ApiReply::badRequest(call.res, QStringLiteral("手机号格式错误"));
            return;
        }
        // Only TooSoon is refused here; any other send outcome answers that the code was sent.
        if (ctx.sms.send(phone) == SmsCodes::SendOutcome::TooSoon) {
            ApiReply::send(
                call.res, ApiReply::TooManyRequests, QStringLiteral("验证码发送过于频繁，请60秒后再试"));
            return;
        }
        ApiReply::send(call.res, ApiReply::Success, QStringLiteral("验证码已发送"));
    });

    router.post("/api/user/bindPhone", Access::Session, [&ctx](Call &call) {
        const QString phone
            = ApiReply::textValue(call.body.value(QStringLiteral("phone"))).value_or(QString());
        // The code is trimmed but the phone is not, so a padded phone number fails its format
        // check.
        const QString code
            = ApiReply::textValue(call.body.value(QStringLiteral("code"))).value_or(QString()).trimmed();
        if (!SmsCodes::isPhoneNumber(phone)) {
            ApiReply::badRequest(call.res, QStringLiteral("手机号格式错误"));
            return;
        }
        // An empty code is refused before check runs, and every outcome other than Accepted gets
        // the same wrong-code reply.
        if (code.isEmpty() || ctx.sms.check(phone, code) != SmsCodes::CheckOutcome::Accepted) {
            ApiReply::send(call.res, ApiReply::WrongSmsCode, QStringLiteral("验证码错误或已过期"));
            return;
        }
        // Bound answers PhoneBound with the updated user record; Failed falls through to the
        // server fault below.
        switch (ctx.accounts.bindPhone(call.userId, phone)) {
        case Accounts::BindOutcome::Bound:
            ApiReply::send(call.res, ApiReply::PhoneBound, QStringLiteral("绑定成功"),
                ctx.accounts.userRecord(call.userId, call.base));
            return;
        case Accounts::BindOutcome::TakenByOther:
            ApiReply::badRequest(call.res, QStringLiteral("该手机号已绑定其他账号"));
            return;
        case Accounts::BindOutcome::Failed:
            break;
        }
        ApiReply::send(call.res, ApiReply::ServerFault, QStringLiteral("绑定失败，请稍后再试"));
    });

    // Both report kinds share storeReport and differ only in the kind that is stored.
    router.post("/api/appSign", Access::Session,
        [&ctx](Call &call) { storeReport(call, ctx, QStringLiteral("appSign")); });
    router.post("/api/appAsa", Access::Session,
        [&ctx](Call &call) { storeReport(call, ctx, QStringLiteral("appAsa")); });

    router.post("/api/feedback", Access::Session, [&ctx](Call &call) {
        if (!BodyText::isValid(call))
            return;
        const auto content = requiredText(call, "content", 2000, QStringLiteral("举报内容"));
        if (!content)
            return;
        // Fields are checked in order and the first failure answers: a contact over 100 units is
        // refused, while a device over 128 is cut.
        const auto contact = optionalText(call, "contact", 100, false, QStringLiteral("联系方式"));
        if (!contact)
            return;
        const auto device = optionalText(call, "device", 128, true, QStringLiteral("设备标识"));
        if (!device)
            return;
        // Absent optional fields reach the store as empty text, never as null.
        if (!ctx.accounts.recordFeedback(call.userId, *device, *content, *contact)) {
            ApiReply::send(call.res, ApiReply::ServerFault, QStringLiteral("提交失败，请稍后再试"));
            return;
        }
        ApiReply::send(call.res, ApiReply::Success, QStringLiteral("举报成功"));
    });
}

/*
 * Drives the WeChat QR sign-in on the desktop: signInWithWechat fetches a code and image URL,
 * opens the QR dialog and starts a poll chain for that code. Each poll reply either sends the next
 * poll at once (not scanned or scanned) or ends the chain: approved adopts the session, while
 * cancellation or a service message closes the dialog with a toast. close sets m_closed, which
 * every reply checks, and cancels the polls held in m_polls, so no chain continues afterwards.
 */
#include "QrSignIn.h"

#include "ApiCall.h"
#include "ApiClient.h"
#include "ApiPaths.h"
#include "AppModel.h"
#include "Envelope.h"
#include "EventBus.h"
#include "Platform.h"
#include "SessionStore.h"
#include "Toast.h"

QrSignIn::QrSignIn(QObject *parent)
    : QObject(parent)
{ }

void QrSignIn::setAgreed(bool agreed)
{
    if (m_agreed == agreed)
        return;
    m_agreed = agreed;
    emit agreedChanged();
}

// Windows maps to "1", macOS to "2", and any other system to an empty text.
QString QrSignIn::thirdLoginType()
{
    if constexpr (Platform::system == Platform::System::Windows)
        return QStringLiteral("1");
    else if constexpr (Platform::system == Platform::System::MacOS)
        return QStringLiteral("2");
    else
        return {};
}

void QrSignIn::close()
{
    // Set before cancelling, so the error each cancelled poll reports is ignored instead of shown.
    m_closed = true;
    // A held poll would keep a connection for as long as the service holds it.
    const auto polls = std::exchange(m_polls, {});
    // Cancels operate on the taken copy; entries whose call no longer exists are null and are
    // skipped.
    for (const QPointer<ApiCall> &call : polls) {
        if (call)
            call->cancel();
    }
}

void QrSignIn::signInWithWechat()
{
    // Without agreement the panel is asked for it and no request is made.
    if (!m_agreed) {
        emit agreementRequired();
        return;
    }
    Toast *toast = Toast::instance();
    toast->showLoading();
    // No context: the indicator must go even if the panel has gone meanwhile.
    QPointer<QrSignIn> self(this);
    ApiClient::instance()->post(
        ApiPaths::instance().url(ApiPaths::GetOffWxQr), {}, nullptr, [self, toast](const ApiResult &result) {
            result.when(
                [self, toast](const QVariantMap &reply) {
                    // A closed or destroyed panel ignores the new code, but the loading indicator
                    // below is still dismissed.
                    if (!self || self->m_closed)
                        return;
                    if (!Envelope::hasCode(reply)) {
                        if (Envelope::isEnvelope(reply))
                            toast->showMessage(Envelope::message(reply));
                        return;
                    }
                    // Without its data there is no code to show or to poll for.
                    const std::optional<QVariantMap> data = Envelope::object(reply, QStringLiteral("data"));
                    if (!data)
                        return;
                    // The qcode is turned into text through Envelope::idText and sent back
                    // unchanged with every poll of this chain.
                    const QString qcode = Envelope::idText(data->value(QStringLiteral("qcode")));
                    self->m_qrImageUrl = data->value(QStringLiteral("qr_img_url")).toString();
                    emit self->qrImageUrlChanged();
                    // The image URL is set and announced before the dialog is asked for, so the
                    // dialog opens with it in place.
                    emit self->qrDialogRequested();
                    // The chain starts immediately after the dialog is requested, with no delay
                    // before the first poll.
                    self->poll(qcode);
                },
                [toast](const QString &message) { toast->showError(message); });
            toast->dismissLoading();
        });
}

void QrSignIn::poll(const QString &qcode)
{
    // Null entries, left by calls that no longer exist, are dropped so the list does not grow with
    // every poll of a long wait.
    m_polls.removeAll(nullptr);
    // This object is the reply's context, so a destroyed panel hears nothing further and its chain
    // ends.
    m_polls << ApiClient::instance()->post(ApiPaths::instance().url(ApiPaths::LoginByQrOff),
        {{QStringLiteral("qcode"), qcode}, {QStringLiteral("third_login_type"), thirdLoginType()}}, this,
        [this, qcode](const ApiResult &result) {
            // The qcode is captured so the next poll in the chain asks about the same code.
            result.when([&](const QVariantMap &reply) { onPollReply(qcode, reply); },
                [this](const QString &message) {
                    // The panel's own abandoning of the poll is no failure to report.
                    if (!m_closed)
                        Toast::instance()->showError(message);
                });
        });
}

void QrSignIn::onPollReply(const QString &qcode, const QVariantMap &reply)
{
    // A reply arriving after close is dropped, which ends its chain.
    if (m_closed)
        return;
    // A reply that is not an envelope ends the chain silently; an envelope with another code
    // closes the QR dialog and shows the service's message.
    if (!Envelope::hasCode(reply)) {
        if (!Envelope::isEnvelope(reply))
            return;
        emit qrDialogCloseRequested();
        Toast::instance()->showMessage(Envelope::message(reply), true);
        return;
    }
    // Only an integer status counts: a text "2" must not sign anybody in.
    const std::optional<qint64> status
        = Envelope::integer(Envelope::dataMap(reply), QStringLiteral("qr_status"));
    // Values outside 0 to 3, such as 4 or -1, end the chain silently with the dialog left open.
    if (!status || *status < qint64(Status::NotScanned) || *status > qint64(Status::CancelledOnPhone))
        return;
    switch (static_cast<Status>(*status)) {
    case Status::NotScanned:
    case Status::Scanned:
        // No pause: the next poll leaves as soon as this reply is in.
        poll(qcode);
        return;
    case Status::Approved: {
        emit qrDialogCloseRequested();
        // Token and user are read from the top level of the reply, not from its data object.
        const QVariantMap user = reply.value(QStringLiteral("user")).toMap();
        // The session is stored before the model and the signals are updated, so anything reacting
        // to them already sees the new token.
        SessionStore::instance()->adoptSession(reply.value(QStringLiteral("token")).toString(), user);
        AppModel::instance()->setUser(user);
        emit signedIn();
        Toast::instance()->showMessage(QStringLiteral("微信登录成功"), true);
        // The panel hears signedIn first, then the account-wide event goes out.
        accountEvents().fire(Events::signedIn);
        return;
    }
    case Status::CancelledOnPhone:
        // The phone's cancel also ends the chain; a new tap on WeChat starts a fresh code.
        emit qrDialogCloseRequested();
        Toast::instance()->showMessage(QStringLiteral("已经扫码并且点击取消"), true);
        return;
    }
}

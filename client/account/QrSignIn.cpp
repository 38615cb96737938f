#include "QrSignIn.h"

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
    m_closed = true;
}

void QrSignIn::signInWithWechat()
{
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
                    if (!self || self->m_closed)
                        return;
                    if (!Envelope::hasCode(reply)) {
                        toast->showMessage(Envelope::message(reply));
                        return;
                    }
                    const QVariantMap data = Envelope::dataMap(reply);
                    const QString qcode = Envelope::idText(data.value(QStringLiteral("qcode")));
                    self->m_qrImageUrl = data.value(QStringLiteral("qr_img_url")).toString();
                    emit self->qrImageUrlChanged();
                    emit self->qrDialogRequested();
                    self->poll(qcode);
                },
                [toast](const QString &message) { toast->showError(message); });
            toast->dismissLoading();
        });
}

void QrSignIn::poll(const QString &qcode)
{
    ApiClient::instance()->post(ApiPaths::instance().url(ApiPaths::LoginByQrOff),
        {{QStringLiteral("qcode"), qcode}, {QStringLiteral("third_login_type"), thirdLoginType()}}, this,
        [this, qcode](const ApiResult &result) {
            result.when([&](const QVariantMap &reply) { onPollReply(qcode, reply); },
                [](const QString &message) { Toast::instance()->showError(message); });
        });
}

void QrSignIn::onPollReply(const QString &qcode, const QVariantMap &reply)
{
    if (m_closed)
        return;
    if (!Envelope::hasCode(reply)) {
        emit qrDialogCloseRequested();
        Toast::instance()->showMessage(Envelope::message(reply), true);
        return;
    }
    bool known = false;
    const int status
        = Envelope::idText(Envelope::dataMap(reply).value(QStringLiteral("qr_status"))).toInt(&known);
    if (!known)
        return;
    switch (status) {
    case 0:
    case 1:
        // No pause: the next poll leaves as soon as this reply is in.
        poll(qcode);
        return;
    case 2: {
        emit qrDialogCloseRequested();
        const QVariantMap user = reply.value(QStringLiteral("user")).toMap();
        SessionStore::instance()->adoptSession(reply.value(QStringLiteral("token")).toString(), user);
        AppModel::instance()->setUser(user);
        emit signedIn();
        Toast::instance()->showMessage(QStringLiteral("微信登录成功"), true);
        accountEvents().fire(Events::signedIn);
        return;
    }
    case 3:
        emit qrDialogCloseRequested();
        Toast::instance()->showMessage(QStringLiteral("已经扫码并且点击取消"), true);
        return;
    default:
        return;
    }
}

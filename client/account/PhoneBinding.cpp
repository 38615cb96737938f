/*
 * Holds the phone-binding dialog's state for QML: the typed number and code, the consent flag and
 * the SMS countdown with its button label. sendCode checks the number, drops the countdown to 59
 * at once so further taps are refused, posts the SMS request and starts the one-second timer when
 * the reply arrives. tick counts down to zero, then restores 60 and the resting label, which lets
 * sendCode through again. bind checks consent, number and code in that order before posting them,
 * and on success clears both inputs and emits bound.
 */
#include "PhoneBinding.h"

#include "ApiClient.h"
#include "ApiPaths.h"
#include "Envelope.h"
#include "OwnerMessages.h"
#include "Platform.h"
#include "Toast.h"

#include <QPointer>
#include <QRegularExpression>

namespace {
// Label shown while counting down: 59 gives "重新获取 59s".
QString countingLabel(int seconds)
{
    return QStringLiteral("重新获取 ") + QString::number(seconds) + QStringLiteral("s");
}
} // namespace

// On iOS consent starts as given; elsewhere the user must tick it before bind goes any further.
PhoneBinding::PhoneBinding(QObject *parent)
    : QObject(parent)
    , m_agreed(Platform::system == Platform::System::IOS)
{
    // One tick a second; the timer only starts once the SMS request has answered.
    m_timer.setInterval(1000);
    connect(&m_timer, &Timer::timeout, this, &PhoneBinding::tick);
}

void PhoneBinding::setPhoneText(const QString &text)
{
    if (m_phoneText == text)
        return;
    m_phoneText = text;
    emit phoneTextChanged();
}

void PhoneBinding::setCodeText(const QString &text)
{
    // Zero to five digits, so an emptied field and a partly typed code are both accepted while
    // typing.
    static const QRegularExpression digits(QStringLiteral("^\\d{0,5}$"));
    if (m_codeText == text)
        return;
    // A refused text such as "12a" or six digits leaves m_codeText as it was.
    if (!digits.match(text).hasMatch()) {
        emit codeTextChanged(); // the input shows the kept text again
        return;
    }
    m_codeText = text;
    emit codeTextChanged();
}

void PhoneBinding::setAgreed(bool agreed)
{
    if (m_agreed == agreed)
        return;
    m_agreed = agreed;
    emit agreedChanged();
}

bool PhoneBinding::isPhoneNumber(const QString &text)
{
    // Eleven digits with a leading 1, e.g. "13800138000"; spaces, dashes or a "+86" prefix fail.
    static const QRegularExpression rule(QStringLiteral("^[1]\\d{10}$"));
    return rule.match(text).hasMatch();
}

void PhoneBinding::sendCode()
{
    Toast *toast = Toast::instance();
    if (m_phoneText.isEmpty()) {
        toast->showMessage(QStringLiteral("请先输入手机号"));
        return;
    }
    if (!isPhoneNumber(m_phoneText)) {
        toast->showMessage(QStringLiteral("手机号格式错误"));
        return;
    }
    // Only the resting value 60 lets a send through; anything lower means a send is in flight or
    // counting down.
    if (m_countdown < countdownStart)
        return;

    // Dropping to 59 before posting blocks a second tap while the request is still out, before the
    // timer has even started.
    m_countdown = countdownStart - 1;
    m_sendLabel = countingLabel(m_countdown);
    emit countdownChanged();

    toast->showLoading();
    // No context: the indicator must go even if the dialog has closed meanwhile.
    QPointer<PhoneBinding> self(this);
    // The QPointer lets the reply start the timer only while the dialog still exists; the toast is
    // process-wide and needs no guard.
    ApiClient::instance()->post(ApiPaths::instance().url(ApiPaths::SendSms),
        {{QStringLiteral("phone"), m_phoneText}}, nullptr, [self, toast](const ApiResult &result) {
            result.when(
                [toast](const QVariantMap &reply) {
                    // A reply that fails the envelope check shows nothing here, yet the countdown
                    // below still starts.
                    if (!Envelope::hasCode(reply))
                        return;
                    toast->showSuccess(QStringLiteral("验证码已发送，十分钟之内有效"));
                    // This computer's own service hands the code to its owner instead of a phone.
                    if (OwnerMessages *messages = OwnerMessages::current())
                        messages->collect();
                },
                [toast](const QString &message) { toast->showError(message); });
            // Dismissed after whichever branch ran, so the indicator raised above goes in both
            // cases.
            toast->dismissLoading();
            // The countdown runs whatever the outcome: a failed send still waits it out.
            if (self)
                self->m_timer.start();
        });
}

void PhoneBinding::tick()
{
    // The first tick takes 59 to 58; the label follows every second.
    --m_countdown;
    m_sendLabel = countingLabel(m_countdown);
    emit countdownChanged();
    // After 59 ticks the value reaches 0 and is reset to 60, which re-enables sendCode, and the
    // timer stops.
    if (m_countdown < 1) {
        m_countdown = countdownStart;
        m_sendLabel = QStringLiteral("重新获取");
        m_timer.stop();
        // Emitted again so the view picks up the reset value and the resting label, not "重新获取 0s".
        emit countdownChanged();
    }
}

void PhoneBinding::bind()
{
    Toast *toast = Toast::instance();
    // Consent comes first: the dialog is asked to gather it and nothing else is checked or shown.
    if (!m_agreed) {
        emit consentRequired();
        return;
    }
    if (m_phoneText.isEmpty()) {
        toast->showMessage(QStringLiteral("请输入手机号"));
        return;
    }
    if (!isPhoneNumber(m_phoneText)) {
        toast->showMessage(QStringLiteral("手机号格式错误"));
        return;
    }
    // Only emptiness is checked; a code of one to five digits is sent as typed.
    if (m_codeText.isEmpty()) {
        toast->showMessage(QStringLiteral("请输入验证码"));
        return;
    }
    toast->showLoading();
    // Phone and code go out as typed; the QPointer in the capture lets a reply that arrives after
    // the dialog is gone skip the clean-up.
    ApiClient::instance()->post(ApiPaths::instance().url(ApiPaths::BindPhone),
        {{QStringLiteral("phone"), m_phoneText}, {QStringLiteral("code"), m_codeText}}, nullptr,
        [self = QPointer<PhoneBinding>(this), toast](const ApiResult &result) {
            result.when(
                [&self, toast](const QVariantMap &reply) {
                    // Binding reports success as 1001; 10000 is not a success here.
                    if (!Envelope::hasCode(reply, 1001)) {
                        // A reply that is not an envelope ends with no message at all.
                        if (Envelope::isEnvelope(reply))
                            toast->showError(Envelope::message(reply));
                        return;
                    }
                    toast->showMessage(QStringLiteral("绑定成功"));
                    // The success toast shows even when the dialog has gone; only clearing the
                    // inputs needs the dialog.
                    if (!self)
                        return;
                    self->setPhoneText(QString());
                    // The code is cleared directly and its signal emitted by hand, so the bound
                    // input empties as well.
                    self->m_codeText.clear();
                    emit self->codeTextChanged();
                    emit self->bound();
                },
                [toast](const QString &message) { toast->showError(message); });
            toast->dismissLoading();
        });
}

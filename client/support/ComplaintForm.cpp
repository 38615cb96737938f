/*
 * Holds the complaint text and contact typed into the form and posts them, with the device id, to
 * the feedback endpoint. submit first checks the fields through refusal, then refuses a second
 * send while m_sending is set. The reply callback clears the flag, reports the outcome through the
 * toast and emits accepted on success.
 */
#include "ComplaintForm.h"

#include "ApiClient.h"
#include "ApiPaths.h"
#include "AppInfo.h"
#include "Envelope.h"
#include "Toast.h"

#include <QPointer>

ComplaintForm::ComplaintForm(QObject *parent)
    : QObject(parent)
{ }

void ComplaintForm::setContent(const QString &text)
{
    if (m_content == text)
        return;
    m_content = text;
    emit contentChanged();
}

void ComplaintForm::setContact(const QString &text)
{
    if (m_contact == text)
        return;
    m_contact = text;
    emit contactChanged();
}

std::optional<QString> ComplaintForm::refusal(const QString &content, const QString &contact)
{
    // The complaint is checked first, so two empty fields give the complaint's message.
    if (content.isEmpty())
        return QStringLiteral("请输入您的举报内容");
    if (contact.isEmpty())
        return QStringLiteral("请输入您的联系方式");
    return std::nullopt;
}

void ComplaintForm::submit()
{
    Toast *toast = Toast::instance();
    if (const auto refused = refusal(m_content, m_contact)) {
        toast->showMessage(*refused);
        return;
    }
    // Validation comes before this check, so a refusal still shows while a request runs.
    if (m_sending)
        return;
    m_sending = true;
    toast->showLoading();
    // No context: the indicator must go even if the page has closed meanwhile.
    ApiClient::instance()->post(ApiPaths::instance().url(ApiPaths::Feedback),
        {{QStringLiteral("device"), AppInfo::instance()->deviceId}, {QStringLiteral("content"), m_content},
            {QStringLiteral("contact"), m_contact}},
        nullptr, [self = QPointer<ComplaintForm>(this), toast](const ApiResult &result) {
            // The QPointer is null if the form went first; the toast is still updated.
            if (self)
                self->m_sending = false;
            result.when(
                [&self, toast](const QVariantMap &reply) {
                    // A reply that is neither accepted nor an envelope shows nothing.
                    if (Envelope::hasCode(reply)) {
                        toast->showSuccess(QStringLiteral("举报成功"));
                        if (self)
                            emit self->accepted();
                    } else if (Envelope::isEnvelope(reply)) {
                        toast->showMessage(Envelope::message(reply));
                    }
                },
                [toast](const QString &message) { toast->showError(message); });
            // Runs after every outcome, transport errors included.
            toast->dismissLoading();
        });
}

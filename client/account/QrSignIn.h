#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQmlIntegration/qqmlintegration.h>

class ApiCall;

// The desktop sign-in: a QR code from the service, then one poll after the other until the
// phone approves, cancels or the code dies. One instance per opening of the sign-in panel.
class QrSignIn : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool agreed READ agreed WRITE setAgreed NOTIFY agreedChanged)
    Q_PROPERTY(QString qrImageUrl READ qrImageUrl NOTIFY qrImageUrlChanged)

public:
    explicit QrSignIn(QObject *parent = nullptr);

    bool agreed() const { return m_agreed; }
    void setAgreed(bool agreed);
    QString qrImageUrl() const { return m_qrImageUrl; }

    // A tap on the WeChat option: asks for the agreement first, then starts a new code and
    // poll chain (an earlier chain keeps running on its own).
    Q_INVOKABLE void signInWithWechat();
    // The panel has closed: every chain stops, and a poll in flight is abandoned at once.
    Q_INVOKABLE void close();
    bool isClosed() const { return m_closed; }

    // What the login type of this desktop is called by the service.
    static QString thirdLoginType();

    // `data.qr_status` of a poll reply.
    enum class Status { NotScanned = 0, Scanned = 1, Approved = 2, CancelledOnPhone = 3 };

signals:
    void agreedChanged();
    void qrImageUrlChanged();
    void agreementRequired();
    void qrDialogRequested();
    void qrDialogCloseRequested();
    // Signed in: the panel closes itself.
    void signedIn();

private:
    void poll(const QString &qcode);
    void onPollReply(const QString &qcode, const QVariantMap &reply);

    // Polls in flight, one per chain.
    QList<QPointer<ApiCall>> m_polls;
    bool m_agreed = false;
    bool m_closed = false;
    QString m_qrImageUrl;
};

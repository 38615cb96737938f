#pragma once

#include "Clock.h"

#include <QObject>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

// The phone-binding dialog's rules: the number rule, the SMS code with its 60-second
// countdown, and the binding itself. One instance per opening of the dialog.
class PhoneBinding : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString phoneText READ phoneText WRITE setPhoneText NOTIFY phoneTextChanged)
    Q_PROPERTY(QString codeText READ codeText WRITE setCodeText NOTIFY codeTextChanged)
    Q_PROPERTY(bool agreed READ agreed WRITE setAgreed NOTIFY agreedChanged)
    Q_PROPERTY(int countdown READ countdown NOTIFY countdownChanged)
    Q_PROPERTY(QString sendLabel READ sendLabel NOTIFY countdownChanged)

public:
    static constexpr int codeLength = 5;
    static constexpr int countdownStart = 60;

    explicit PhoneBinding(QObject *parent = nullptr);

    QString phoneText() const { return m_phoneText; }
    void setPhoneText(const QString &text);
    QString codeText() const { return m_codeText; }
    // Digits only, at most five: anything else is refused and the text stays as it was.
    void setCodeText(const QString &text);
    bool agreed() const { return m_agreed; }
    void setAgreed(bool agreed);
    int countdown() const { return m_countdown; }
    QString sendLabel() const { return m_sendLabel; }

    static bool isPhoneNumber(const QString &text);

    Q_INVOKABLE void sendCode();
    Q_INVOKABLE void bind();

signals:
    void phoneTextChanged();
    void codeTextChanged();
    void agreedChanged();
    void countdownChanged();
    // The user must agree to the terms before binding.
    void consentRequired();
    // Bound: the dialog closes itself.
    void bound();

private:
    void tick();

    QString m_phoneText;
    QString m_codeText;
    bool m_agreed;
    int m_countdown = countdownStart;
    QString m_sendLabel = QStringLiteral("获取验证码");
    Timer m_timer;
};

#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <mutex>

// Verification codes "sent" by SMS. There is no SMS gateway here: codes go to the console
// and the developer page. They live in memory only and are short-lived.
class SmsCodes
{
public:
    enum class SendOutcome { Sent, TooSoon };
    enum class CheckOutcome { Accepted, Wrong };

    struct Entry
    {
        QString phone;
        QString code;
        QDateTime sentAt;
        bool used = false;
    };

    SendOutcome send(const QString &phone, QString *code);
    // A code is good once, for ten minutes, and for a few guesses.
    CheckOutcome check(const QString &phone, const QString &code);
    QList<Entry> recent() const;

    static bool isPhoneNumber(const QString &text);

    static constexpr std::chrono::seconds resendInterval{60};
    static constexpr std::chrono::seconds lifetime{600};
    static constexpr int maxAttempts = 5;

private:
    struct Pending
    {
        Entry entry;
        std::chrono::steady_clock::time_point sent;
        int attempts = 0;
    };

    mutable std::mutex m_mutex;
    QList<Pending> m_codes;
};

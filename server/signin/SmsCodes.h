#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <mutex>

// Verification codes "sent" by SMS. There is no SMS gateway here. A service that has an owner
// hands each code to the owner's client, which shows it the way a phone shows an SMS; one
// started by hand prints it on its console for the developer. Codes live in memory only and are
// short-lived.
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

    struct Message
    {
        QString phone;
        QString text;
    };

    // Codes go to the owner's messages instead of the console.
    void deliverToOwner(bool on) { m_toOwner = on; }

    // Makes a code for `phone` and delivers it.
    SendOutcome send(const QString &phone);
    // The messages not yet taken by the owner's client, oldest first; they are gone after this.
    QList<Message> takeMessages();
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

    void deliver(const Entry &entry);

    static constexpr qsizetype kMessagesKept = 20;

    mutable std::mutex m_mutex;
    QList<Pending> m_codes;
    bool m_toOwner = false;
    QList<Message> m_messages;
};

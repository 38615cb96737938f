/*
 * Issues short numeric SMS codes per phone number and checks them, all in one list behind one
 * mutex. send() enforces a 60 s resend gap, replaces the number's older code, drops stale ones,
 * and either prints the code or queues a text for the owner's client, capped at 20 messages.
 * check() counts guesses and accepts a code once.
 */
#include "SmsCodes.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <cstdio>

bool SmsCodes::isPhoneNumber(const QString &text)
{
    // 11 digits starting with 1.
    static const QRegularExpression pattern(QStringLiteral("^1\\d{10}$"));
    return pattern.match(text).hasMatch();
}

SmsCodes::SendOutcome SmsCodes::send(const QString &phone)
{
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard guard(m_mutex);
    // send() removes older codes for a number, so at most one code per number is pending.
    for (const Pending &pending : std::as_const(m_codes)) {
        if (pending.entry.phone == phone && now - pending.sent < resendInterval)
            return SendOutcome::TooSoon;
    }
    // Forget codes nobody can use any more, and older codes for this number.
    m_codes.removeIf([&](const Pending &p) { return p.entry.phone == phone || now - p.sent > lifetime; });
    Pending pending;
    pending.entry.phone = phone;
    pending.entry.code
        = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(100000), 5, 10, QLatin1Char('0'));
    pending.entry.sentAt = QDateTime::currentDateTime();
    pending.sent = now;
    m_codes.append(pending);
    // deliver() runs under m_mutex, which also guards m_messages.
    deliver(pending.entry);
    return SendOutcome::Sent;
}

void SmsCodes::deliver(const Entry &entry)
{
    if (!m_toOwner) {
        std::printf(
            "%s\n", QStringLiteral("短信验证码 %1: %2").arg(entry.phone, entry.code).toUtf8().constData());
        std::fflush(stdout);
        return;
    }
    // At 20 kept messages, the oldest is dropped first.
    if (m_messages.size() >= kMessagesKept)
        m_messages.removeFirst();
    m_messages.append({entry.phone,
        QStringLiteral("【Qirvo】验证码 %1，用于绑定手机号 %2，%3 分钟内有效。请勿告诉他人。")
            .arg(entry.code, entry.phone)
            .arg(std::chrono::duration_cast<std::chrono::minutes>(lifetime).count())});
}

QList<SmsCodes::Message> SmsCodes::takeMessages()
{
    std::lock_guard guard(m_mutex);
    return std::exchange(m_messages, {});
}

SmsCodes::CheckOutcome SmsCodes::check(const QString &phone, const QString &code)
{
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard guard(m_mutex);
    for (Pending &pending : m_codes) {
        if (pending.entry.phone != phone || pending.entry.used)
            continue;
        // An expired or exhausted code answers Wrong without counting a guess. After five wrong
        // guesses, even the right code is refused.
        if (now - pending.sent > lifetime || pending.attempts >= maxAttempts)
            return CheckOutcome::Wrong;
        // The attempt is counted before comparing, so the correct guess uses one too.
        ++pending.attempts;
        if (pending.entry.code != code)
            return CheckOutcome::Wrong;
        pending.entry.used = true;
        return CheckOutcome::Accepted;
    }
    return CheckOutcome::Wrong;
}

QList<SmsCodes::Entry> SmsCodes::recent() const
{
    std::lock_guard guard(m_mutex);
    QList<Entry> entries;
    // Reverse order of append: newest first.
    for (auto it = m_codes.crbegin(); it != m_codes.crend(); ++it)
        entries << it->entry;
    return entries;
}

/*
 * Keeps the session token either in the preference file or in the system's secret store through
 * QtKeychain jobs, with a preference flag recording that the secret store holds it. Preference
 * reads answer at once, while secret-store reads and writes answer later through callbacks. Every
 * write bumps a generation counter shared by all copies of the vault, and each asynchronous answer
 * remembers the generation it started under. An answer is dropped when a newer write has bumped
 * the counter or when every copy owning the counter is gone.
 */
#include "TokenVault.h"

#include "AccountLogging.h"
#include "PreferenceStore.h"

#include <qt6keychain/keychain.h>

namespace {
const QString tokenKey = QStringLiteral("token");
const QString inSecretStoreKey = QStringLiteral("tokenInSecretStore");
const QString account = QStringLiteral("session-token");
} // namespace

TokenVault::TokenVault(PreferenceStore *preferences, Backend backend, QString service)
    : m_preferences(preferences)
    , m_backend(backend)
    , m_service(std::move(service))
{ }

// A non-empty environment variable overrides the service name under which the secret store files
// the token; otherwise a fixed default name is used.
QString TokenVault::defaultService()
{
    const QString chosen = qEnvironmentVariable("QIRVO_SECRET_SERVICE");
    return chosen.isEmpty() ? QStringLiteral("Qirvo") : chosen;
}

QString TokenVault::storedToken() const
{
    return m_preferences->textOr(tokenKey);
}

// True only with the secret-store backend, an empty preference token and the flag that a
// successful secret-store write sets; a token still in the preference file wins.
bool TokenVault::isInSecretStore() const
{
    return m_backend == Backend::SecretStoreFirst && storedToken().isEmpty()
        && m_preferences->boolean(inSecretStoreKey);
}

void TokenVault::readSecretStore(QObject *context, std::function<void(const QString &token)> done) const
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(account);
    // Example: a read starts at generation 3 and a write then bumps the counter to 4, so the
    // read's answer sees 4 != 3 and returns without calling done.
    std::weak_ptr<quint64> current = m_generation;
    const quint64 generation = *m_generation;
    QObject::connect(job, &QKeychain::Job::finished, context,
        [current, generation, done = std::move(done)](QKeychain::Job *finished) {
            const auto latest = current.lock();
            if (!latest || *latest != generation)
                return;
            // A failed read still calls done, with "", so the caller gets one answer either way.
            if (finished->error() != QKeychain::NoError) {
                qCWarning(lcAccount) << "secret store did not give the session token back:"
                                     << finished->errorString();
                done(QString());
                return;
            }
            done(static_cast<QKeychain::ReadPasswordJob *>(finished)->textData());
        });
    job->start();
}

void TokenVault::write(const QString &token)
{
    // Bumped before branching, so even a preference-only or forgetting write invalidates
    // secret-store answers still in flight.
    const quint64 generation = ++*m_generation;
    if (m_backend == Backend::PreferenceFileOnly) {
        m_preferences->setText(tokenKey, token);
        return;
    }
    // Forgetting clears the preference and the flag at once; the delete job's outcome is never
    // observed.
    if (token.isEmpty()) {
        m_preferences->setText(tokenKey, QString());
        m_preferences->setBoolean(inSecretStoreKey, false);
        auto *job = new QKeychain::DeletePasswordJob(m_service);
        job->setKey(account);
        job->start();
        return;
    }
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(account);
    job->setTextData(token);
    // The callback captures the preference pointer and token by value, not this, and uses
    // m_receiver as context, so it cannot reach a vault that has gone.
    PreferenceStore *preferences = m_preferences;
    std::weak_ptr<quint64> current = m_generation;
    QObject::connect(job, &QKeychain::Job::finished, m_receiver.get(),
        [preferences, token, current, generation](QKeychain::Job *done) {
            const auto latest = current.lock();
            if (!latest || *latest != generation)
                return;
            const bool stored = done->error() == QKeychain::NoError;
            if (!stored)
                qCDebug(lcAccount) << "no secret store; keeping the session token in the preference file";
            // Success blanks the preference token and sets the flag; failure keeps the token in
            // the preference file with the flag off.
            preferences->setText(tokenKey, stored ? QString() : token);
            preferences->setBoolean(inSecretStoreKey, stored);
        });
    job->start();
}

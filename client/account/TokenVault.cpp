#include "TokenVault.h"

#include "AccountLogging.h"
#include "PreferenceStore.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {
const QString tokenKey = QStringLiteral("token");
const QString inSecretStoreKey = QStringLiteral("tokenInSecretStore");
const QString account = QStringLiteral("session-token");
// A secret store that does not answer within this time is treated as absent.
constexpr int secretStoreWaitMs = 3000;
} // namespace

TokenVault::TokenVault(PreferenceStore *preferences, Backend backend, QString service)
    : m_preferences(preferences)
    , m_backend(backend)
    , m_service(std::move(service))
{ }

QString TokenVault::defaultService()
{
    const QString chosen = qEnvironmentVariable("QIRVO_SECRET_SERVICE");
    return chosen.isEmpty() ? QStringLiteral("Qirvo") : chosen;
}

QString TokenVault::read() const
{
    const QString inFile = m_preferences->textOr(tokenKey);
    if (!inFile.isEmpty() || m_backend == Backend::PreferenceFileOnly
        || !m_preferences->boolean(inSecretStoreKey))
        return inFile;

    QKeychain::ReadPasswordJob job(m_service);
    job.setAutoDelete(false);
    job.setKey(account);
    QEventLoop loop;
    bool answered = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        answered = true;
        loop.quit();
    });
    QTimer::singleShot(secretStoreWaitMs, &loop, &QEventLoop::quit);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (answered && job.error() == QKeychain::NoError)
        return job.textData();
    qCWarning(lcAccount) << "secret store did not give the session token back:" << job.errorString();
    return {};
}

void TokenVault::write(const QString &token)
{
    const quint64 generation = ++*m_generation;
    if (m_backend == Backend::PreferenceFileOnly) {
        m_preferences->setText(tokenKey, token);
        return;
    }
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
    PreferenceStore *preferences = m_preferences;
    std::weak_ptr<quint64> current = m_generation;
    QObject::connect(
        job, &QKeychain::Job::finished, [preferences, token, current, generation](QKeychain::Job *done) {
            const auto latest = current.lock();
            if (!latest || *latest != generation)
                return;
            const bool stored = done->error() == QKeychain::NoError;
            if (!stored)
                qCDebug(lcAccount) << "no secret store; keeping the session token in the preference file";
            preferences->setText(tokenKey, stored ? QString() : token);
            preferences->setBoolean(inSecretStoreKey, stored);
        });
    job->start();
}

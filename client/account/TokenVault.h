#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class PreferenceStore;

// Where the session token rests: the system's secret store when one answers, otherwise the
// preference file (readable by the user alone). The preference "token" stays "" while the
// secret store holds the token.
class TokenVault
{
public:
    enum class Backend { SecretStoreFirst, PreferenceFileOnly };

    TokenVault(PreferenceStore *preferences, Backend backend = Backend::SecretStoreFirst,
        QString service = defaultService());

    // The token kept in the preference file; "" when there is none or the secret store has it.
    QString storedToken() const;
    // Whether the token rests in the secret store, which answers only later.
    bool isInSecretStore() const;
    // Asks the secret store for the token without waiting for it. `done` runs once it answers
    // ("" when it cannot), unless `context` has gone or a write() has decided meanwhile.
    void readSecretStore(QObject *context, std::function<void(const QString &token)> done) const;

    // Stores `token` ("" forgets it). The secret store answers asynchronously.
    void write(const QString &token);

    static QString defaultService();

private:
    PreferenceStore *m_preferences;
    Backend m_backend;
    QString m_service;
    // Bumped by every write, so that a late answer of the secret store cannot undo a newer one.
    std::shared_ptr<quint64> m_generation = std::make_shared<quint64>(0);
    // Receives the secret store's answers to writes: they are dropped once the vault is gone.
    std::shared_ptr<QObject> m_receiver = std::make_shared<QObject>();
};

#pragma once

#include <QString>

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

    // Reads the stored token; waits briefly for the secret store when it holds it.
    QString read() const;
    // Stores `token` ("" forgets it). The secret store answers asynchronously.
    void write(const QString &token);

    static QString defaultService();

private:
    PreferenceStore *m_preferences;
    Backend m_backend;
    QString m_service;
    // Bumped by every write, so that a late answer of the secret store cannot undo a newer one.
    std::shared_ptr<quint64> m_generation = std::make_shared<quint64>(0);
};

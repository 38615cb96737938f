#pragma once

#include <QByteArray>
#include <QString>

// Keeps secrets out of debug lines: the session token and every value under a secret key
// (Authorization, token, SMS and sign-in codes) are replaced before anything is logged.
namespace LogRedaction {

inline constexpr char mask[] = "<redacted>";

// A value that must never appear in a log line, wherever it stands (the current token).
void addSecret(const QString &secret);

// `text` with every registered secret masked.
QString redact(QString text);

// A JSON body with the values of secret keys masked, then redact(); other text is only redact()ed.
QString redactBody(const QByteArray &body);

bool isSecretKey(const QString &key);

} // namespace LogRedaction

#pragma once

#include <QByteArray>
#include <QString>

// Keeps secrets out of debug lines: the session token and every value under a secret key
// (Authorization, token, SMS and sign-in codes, QR codes, phone numbers) are replaced before
// anything is logged. Long bodies are cut, with their full length noted.
namespace LogRedaction {

inline constexpr char mask[] = "<redacted>";
// A logged body keeps this many characters.
inline constexpr qsizetype maxLoggedChars = 4096;

// A value that must never appear in a log line, wherever it stands (the current token).
void addSecret(const QString &secret);

// `text` with every registered secret masked.
QString redact(QString text);

// A JSON body with the values of secret keys masked, then redact(); other text is only redact()ed.
// Either is cut to maxLoggedChars.
QString redactBody(const QByteArray &body);

bool isSecretKey(const QString &key);

// `text` cut to maxLoggedChars, noting `fullBytes` when something was cut.
QString cut(const QString &text, qsizetype fullBytes);

} // namespace LogRedaction

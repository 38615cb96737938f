#pragma once

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcCreate)

// A user's text as a log line: long texts are cut, so an article does not flood the console.
QString logExcerpt(const QString &text);

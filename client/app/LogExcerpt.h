#pragma once

#include <QString>

// A user's text as a log line: long texts are cut, so an article does not flood the console.
inline QString logExcerpt(const QString &text)
{
    constexpr qsizetype limit = 200;
    if (text.size() <= limit)
        return text;
    return text.left(limit) + QStringLiteral("…(%1)").arg(text.size());
}

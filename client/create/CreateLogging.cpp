#include "CreateLogging.h"

#include <BuildConfig.h>

Q_LOGGING_CATEGORY(lcCreate, "qirvo.create", BuildConfig::logThreshold)

QString logExcerpt(const QString &text)
{
    constexpr qsizetype limit = 200;
    if (text.size() <= limit)
        return text;
    return text.left(limit) + QStringLiteral("…(%1)").arg(text.size());
}

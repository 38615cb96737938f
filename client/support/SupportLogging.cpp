#include "SupportLogging.h"

#include <BuildConfig.h>

// Debug category for the support code, its threshold taken from the build configuration.
Q_LOGGING_CATEGORY(lcSupport, "qirvo.support", BuildConfig::logThreshold)

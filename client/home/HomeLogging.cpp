/*
 * Defines the home tab's logging category, its threshold taken from the build configuration.
 */
#include "HomeLogging.h"

#include <BuildConfig.h>

Q_LOGGING_CATEGORY(lcHome, "qirvo.home", BuildConfig::logThreshold)

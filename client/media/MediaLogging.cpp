/*
 * Defines the qirvo.media logging category, with its default threshold taken from the build
 * configuration.
 */
#include "MediaLogging.h"

#include <BuildConfig.h>

Q_LOGGING_CATEGORY(lcMedia, "qirvo.media", BuildConfig::logThreshold)

/*
 * Defines the qirvo.net logging category, filtered at BuildConfig::logThreshold.
 */
#include "NetLogging.h"

#include <BuildConfig.h>

Q_LOGGING_CATEGORY(lcNet, "qirvo.net", BuildConfig::logThreshold)

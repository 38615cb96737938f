/*
 * Defines lcCreate as "qirvo.create", with messages below the build's threshold disabled by
 * default.
 */
#include "CreateLogging.h"

#include <BuildConfig.h>

Q_LOGGING_CATEGORY(lcCreate, "qirvo.create", BuildConfig::logThreshold)

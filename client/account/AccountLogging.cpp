/*
 * Defines the account logging category; its threshold comes from the build configuration.
 */
#include "AccountLogging.h"

#include <BuildConfig.h>

Q_LOGGING_CATEGORY(lcAccount, "qirvo.account", BuildConfig::logThreshold)

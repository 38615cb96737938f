/*
 * Defines the works logging category, with debug messages enabled by default.
 */
#include "WorksLogging.h"

Q_LOGGING_CATEGORY(lcWorks, "qirvo.works", QtDebugMsg)

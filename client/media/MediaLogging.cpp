#include "MediaLogging.h"

Q_LOGGING_CATEGORY(lcMedia, "qirvo.media", QtDebugMsg)

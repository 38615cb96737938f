#include "NetLogging.h"

Q_LOGGING_CATEGORY(lcNet, "qirvo.net", QtDebugMsg)

#include "AccountLogging.h"

Q_LOGGING_CATEGORY(lcAccount, "qirvo.account", QtDebugMsg)

/*
 * Defines the refinement logging category, with debug messages enabled.
 */
#include "RefineLogging.h"

Q_LOGGING_CATEGORY(lcRefine, "qirvo.refine", QtDebugMsg)

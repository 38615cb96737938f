/*
 * Declares lcCreate for the creation code; including it also brings in the logExcerpt helper.
 */
#pragma once

#include "LogExcerpt.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCreate)

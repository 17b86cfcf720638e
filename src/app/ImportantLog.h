#pragma once

#include <QLoggingCategory>

// Information lines worth the system journal as well as the log file (the start-up line,
// readiness): qCInfo(lcImportant) << ... Warnings and errors go there anyway.
Q_DECLARE_LOGGING_CATEGORY(lcImportant)

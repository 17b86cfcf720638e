#pragma once

#include <QPointer>
#include <QString>
#include <functional>

class QDialog;
class QWidget;

// The export buttons' first step: the folder from `choose`, then the operator's confirmation.
// Returns the folder, or "" when none was given (the message is shown through `message`) or the
// operator declined. `openBox` points at the question while it is open (tests answer it).
QString ConfirmedExportFolder(QWidget* parent, const std::function<QString()>& choose,
                              const std::function<void(const QString&)>& message,
                              QPointer<QDialog>& openBox);

#pragma once

#include <QString>
#include <QTemporaryDir>

#include "support/MonitorTest.h"
#include "support/WaitFor.h"

// Runs a test inside a fresh temporary working directory and returns to the previous one at the
// end, so files the monitor writes beside itself land in a folder of the test's own.
class TempWorkDir {
public:
    TempWorkDir();
    ~TempWorkDir();
    TempWorkDir(const TempWorkDir&) = delete;
    TempWorkDir& operator=(const TempWorkDir&) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// Puts the process into test mode: operating-system commands only recorded, no question waits
// for an operator, Simplified Chinese catalogue filled.
void EnterTestMode();

// Path of a file of the factory working directory produced by the build.
QString FactoryPath(const QString& relative);
// Path of a file in the source tree.
QString SourcePath(const QString& relative);

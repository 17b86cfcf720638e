#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "app/WorkDirLayout.h"
#include "support/MonitorTest.h"
#include "support/WaitFor.h"

// A fresh temporary working directory for one test: WorkDirLayout::current() is rooted there
// while it lives and the previous layout comes back at the end. The process's current directory
// is not touched.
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
    WorkDirLayout m_previous;
};

// The same, and the folder is also the current directory while it lives: only for the screens,
// which still name a few folders relative to the current directory.
class TempCurrentDir : public TempWorkDir {
  public:
    TempCurrentDir();
    ~TempCurrentDir();

  private:
    QString m_previous;
};

// Puts the process into test mode: operating-system commands only recorded, no question waits
// for an operator, Simplified Chinese catalogue filled.
void EnterTestMode();

// The remarks of every operation record (RECORD.db, open in this process), oldest first.
QStringList OperationRecordTexts();

// Path of a file of the factory working directory produced by the build.
QString FactoryPath(const QString& relative);
// Path of a file in the source tree.
QString SourcePath(const QString& relative);

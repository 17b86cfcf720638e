/*
 * Points the process-wide folder layout, and in one class the current directory too, at a
 * temporary folder and restores the old values on destruction; the free functions set test mode
 * and build file paths.
 */
#include "support/TestSupport.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "app/AppGlobals.h"
#include "app/DeploySettings.h"
#include "app/TextCatalogue.h"
#include "params/OperationRecords.h"

TempWorkDir::TempWorkDir() : m_previous(WorkDirLayout::current()) {
    WorkDirLayout::setCurrent(WorkDirLayout(m_dir.path()));
}

TempWorkDir::~TempWorkDir() {
    WorkDirLayout::setCurrent(m_previous);
}

TempCurrentDir::TempCurrentDir() : m_previous(QDir::currentPath()) {
    QDir::setCurrent(path());
}

// Runs before the base destructor, so the process has left the folder when m_dir removes it.
TempCurrentDir::~TempCurrentDir() {
    QDir::setCurrent(m_previous);
}

void EnterTestMode() {
    DeploySettings::Set(QStringLiteral("system/dry_run"), true);
    DeploySettings::Set(QStringLiteral("General/unattended"), true);
    // No IO board: a main window built by a test never opens a serial device.
    DeploySettings::Set(QStringLiteral("io/device"), QString());
    FillTextCatalogue();
}

#ifndef MM_BINARY_DIR
// Without a definition from the build, FactoryPath gives "./factory/...", which then follows the
// current directory.
#define MM_BINARY_DIR "."
#endif
#ifndef MM_SOURCE_DIR
#define MM_SOURCE_DIR "."
#endif

QString FactoryPath(const QString& relative) {
    return QStringLiteral(MM_BINARY_DIR "/factory/") + relative;
}

QString SourcePath(const QString& relative) {
    return QStringLiteral(MM_SOURCE_DIR "/") + relative;
}

QStringList OperationRecordTexts() {
    QStringList texts;
    QSqlQuery query(QSqlDatabase::database(QLatin1String(OperationRecords::kConnection)));
    // A failed query gives an empty list, just like an empty table.
    if (query.exec(QStringLiteral("SELECT remarks FROM RECORD"))) {
        while (query.next()) {
            texts << query.value(0).toString();
        }
    }
    return texts;
}

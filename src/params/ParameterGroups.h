#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "app/WorkDirLayout.h"

// Named snapshots of the inspection set-up in "paraGroup/<name>": PARAM.db and the camera
// folders "cammer<i><j>" of the cameras and detections in use. Every copy is verified (file
// count and sizes) before anything it replaces is removed, so a failed step leaves the working
// files and the stored groups as they were.
class ParameterGroups {
  public:
    // Result: ok, or the catalogue message to show (details are in the log).
    struct Outcome {
        bool ok = false;
        int message = 0;
        QString detail;
    };

    explicit ParameterGroups(const WorkDirLayout& layout = WorkDirLayout::current());

    // Names of the stored groups, sorted (the store is created when missing).
    QStringList names() const;
    bool exists(const QString& name) const;
    QString groupPath(const QString& name) const;

    // 0 for a usable name; 282 for an empty one; 902 for one with a path separator, "..", a
    // leading dot or a control character.
    static int nameProblem(const QString& name);

    // Backs up the working files; an existing group of that name is replaced only after the new
    // copy is complete.
    Outcome backup(const QString& name, int cameras, int detections);
    // Copies the group over the working files: the camera folders of the current counts and
    // PARAM.db are replaced by the group's content (SN.db never). The caller restarts.
    Outcome restore(const QString& name, int cameras, int detections);
    Outcome remove(const QString& name);

  private:
    QStringList workingEntries(int cameras, int detections) const;
    WorkDirLayout m_layout;
};

// Copies the installation folder to "<disk>/<yyyy-MM-dd_hh.mm.ss>" and, once the copy is
// verified, empties the saved test-image folders. A disk that fills up leaves no partial export
// and the installation untouched.
ParameterGroups::Outcome ExportInstallation(const QString& installation, const QString& disk,
                                            const QDateTime& now, int cameras, int detections,
                                            const WorkDirLayout& layout = WorkDirLayout::current());

// Stages the factory update archive as the package installed at the next start; an already
// staged package is kept.
ParameterGroups::Outcome StageFactoryRestore(const QString& factoryArchive,
                                             const QString& stagedPackage);

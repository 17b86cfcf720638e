#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "update/PackageStaging.h"

class QPushButton;
class QWidget;
class VersionDialog;
class WarningBox;

// The two update buttons of the parameter pages: "Update PG" (a package from the removable
// disk) and "version Library" (the update server's version dialog).
class UpdateActions : public QObject {
    Q_OBJECT

  public:
    // mountDisk: mounts the removable disk, giving its mount point or "" when there is none.
    // flushAll: lets the main window write out its pending data after a package is staged.
    UpdateActions(QWidget* page, std::function<QString()> mountDisk,
                  std::function<void()> flushAll = {});

    // Disabled while the version dialog (or its warning) is open.
    void setVersionButton(QPushButton* button) { m_versionButton = button; }
    // Chooses the package on the mounted disk (given its folder), "" when none is chosen. Unset,
    // a full-screen file dialog asks the operator.
    void setPackageChooser(std::function<QString(const QString&)> choose) {
        m_choosePackage = std::move(choose);
    }

    VersionDialog* versionDialog() const { return m_dialog; }
    WarningBox* warning() const { return m_warning; }
    LocalPackageStager& stager() { return m_stager; }

  public slots:
    void SlotUpdateApp();
    void SlotToVersion();
    // The rest of SlotUpdateApp once a file is chosen: asks, then stages it in the background.
    void stageFromDisk(const QString& path);

  private:
    void onStaged(bool ok);
    void versionEnded();

    QWidget* m_page;
    std::function<QString()> m_mountDisk;
    std::function<void()> m_flushAll;
    std::function<QString(const QString&)> m_choosePackage;
    QPointer<QPushButton> m_versionButton;
    QPointer<VersionDialog> m_dialog;
    QPointer<WarningBox> m_warning;
    LocalPackageStager m_stager;
};

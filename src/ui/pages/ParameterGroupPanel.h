#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "ui/pages/PageServices.h"

class ComboBox;
class RemovableDisk;
class TouchLineEdit;

// The parameter-group part of the advanced page: the group list and name field, backup, restore
// (and restart), delete; the export of the installation to the USB disk and the factory restore.
// Refused names and failed copies show the catalogue message the group store returns; a failed
// restore leaves the working files as they were and does not restart.
class ParameterGroupPanel : public QWidget {
    Q_OBJECT
  public:
    ParameterGroupPanel(PageServices& services, QWidget* parent = nullptr);
    ~ParameterGroupPanel() override;

    // Stores the open pages' widgets and runs the save procedure (backup step 4).
    void setStoreParameters(std::function<void()> store) { m_store = std::move(store); }
    // Tests give the disk a scripted runner.
    void setDisk(std::unique_ptr<RemovableDisk> disk);

    // Rebuilds the list, selects the current group and empties the name field (page shown).
    void ParaGroupUpdateList();
    ComboBox* groupList() const { return m_list; }
    TouchLineEdit* nameField() const { return m_name; }

  public slots:
    void SlotParaGroupBackup();
    void SlotParaGroupRestore();
    void SlotParaGroupDelete();
    void SlotParaGroupChange(int index);
    void SlotExportData();
    void SlotRestoreFactorySet();

  private:
    void selectGroup(const QString& name);

    PageServices& m_services;
    std::function<void()> m_store;
    std::unique_ptr<RemovableDisk> m_disk;
    ComboBox* m_list;
    TouchLineEdit* m_name;
};

#pragma once

#include <QDialog>

#include "params/ParameterEditSession.h"
#include "ui/pages/PageServices.h"

class AdvancedParamTab;
class CameraParamPanel;
class IoNamesPage;
class IoParamPanel;
class MultiDetectionIoPage;
class QTabWidget;
class RecordsBrowser;
class SystemParamPanel;

// The parameter dialog (1800 x 950): five tabs over the same edit copy and save procedure as
// the parameter page. OK saves; Cancel undoes the live camera preview and drops the edits.
class ParameterDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kWidth = 1800;
    static constexpr int kHeight = 950;

    // Builds the dialog on a fresh edit copy (the current record).
    explicit ParameterDialog(PageServices services, QWidget* parent = nullptr);
    ~ParameterDialog() override;

    // The main menu's system-parameter button: lowers an advanced login, asks for a login when
    // password protection is on and nobody is logged in, then runs the dialog. Returns whether
    // it was shown.
    static bool openFor(const PageServices& services, QWidget* parent);

    QTabWidget* tabs() const { return m_tabs; }
    SystemParamPanel* systemTab() const { return m_system; }
    CameraParamPanel* cameraTab() const { return m_camera; }
    IoParamPanel* ioTab() const { return m_io; }
    AdvancedParamTab* advancedTab() const { return m_advanced; }
    RecordsBrowser* recordsTab() const { return m_records; }
    ParameterEditSession::Outcome lastOutcome() const { return m_lastOutcome; }

  public slots:
    void acceptDialog();
    void reject() override;

  private:
    void showOverlay(QWidget* overlay);

    PageServices m_services;
    QTabWidget* m_tabs;
    SystemParamPanel* m_system;
    CameraParamPanel* m_camera;
    IoParamPanel* m_io;
    AdvancedParamTab* m_advanced;
    RecordsBrowser* m_records;
    IoNamesPage* m_ioNames;
    MultiDetectionIoPage* m_multiIo;
    ParameterEditSession::Outcome m_lastOutcome = ParameterEditSession::Outcome::Unchanged;
};

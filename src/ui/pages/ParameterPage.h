#pragma once

#include <QWidget>

#include "params/ParameterEditSession.h"
#include "ui/pages/PageServices.h"

class AdvancedParamTab;
class CameraParamPanel;
class IoNamesPage;
class IoParamPanel;
class MultiDetectionIoPage;
class QPushButton;
class QStackedWidget;
class RecordsBrowser;
class SystemParamPanel;

// The full-screen parameter page: five page buttons and Confirm over the same edit copy and save
// procedure as the parameter dialog. The IO and advanced pages need level 2.
class ParameterPage : public QWidget {
    Q_OBJECT
  public:
    // Page numbers as the header and the buttons know them.
    enum Page { kSystem = 0, kCamera = 1, kInputOutput = 3, kAdvanced = 4, kRecords = 5 };
    static constexpr int kHeaderHeight = 50;

    explicit ParameterPage(PageServices services, QWidget* parent = nullptr);
    ~ParameterPage() override;

    // The window shows the page: the edit copy starts from the current record, page 0.
    void showPage();
    int currentPage() const { return m_page; }
    PageServices& services() { return m_services; }
    QPushButton* pageButton(Page page) const;
    QPushButton* confirmButton() const { return m_confirm; }

    SystemParamPanel* systemPanel() const { return m_system; }
    CameraParamPanel* cameraPanel() const { return m_camera; }
    IoParamPanel* ioPanel() const { return m_io; }
    AdvancedParamTab* advancedPanel() const { return m_advanced; }
    RecordsBrowser* recordsPanel() const { return m_records; }
    IoNamesPage* ioNamesPage() const { return m_ioNames; }
    MultiDetectionIoPage* multiDetectionPage() const { return m_multiIo; }
    // The last save's outcome (tests, and the window after Confirm).
    ParameterEditSession::Outcome lastOutcome() const { return m_lastOutcome; }

  public slots:
    void DoChangePage(int page);
    void SlotToCommon() { DoChangePage(kSystem); }
    void SlotToCamera() { DoChangePage(kCamera); }
    void SlotToIO() { DoChangePage(kInputOutput); }
    void SlotToAdvance() { DoChangePage(kAdvanced); }
    void SlotToRecord() { DoChangePage(kRecords); }
    void SlotShowIOWidget();
    void SlotShowCustomIONameWidget();
    void accept();

  signals:
    // The page was hidden after Confirm.
    void closed();
    void tuneCameraRequested();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void loadAll();
    void showOverlay(QWidget* overlay);

    PageServices m_services;
    int m_page = kSystem;
    QString m_version;
    QStackedWidget* m_stack;
    SystemParamPanel* m_system;
    CameraParamPanel* m_camera;
    IoParamPanel* m_io;
    AdvancedParamTab* m_advanced;
    RecordsBrowser* m_records;
    IoNamesPage* m_ioNames;
    MultiDetectionIoPage* m_multiIo;
    QPushButton* m_buttons[5];
    QPushButton* m_confirm;
    ParameterEditSession::Outcome m_lastOutcome = ParameterEditSession::Outcome::Unchanged;
};

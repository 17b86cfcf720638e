#pragma once

#include <QWidget>
#include <functional>

#include "ui/pages/PageServices.h"

class CheckBox;
class ParameterForm;
class ParameterGroupPanel;
class TouchLineEdit;
class UpdateActions;

// The advanced page of both editors: the advanced fields from the descriptor table, the
// parameter groups, the password change and the buttons that update the program (from the
// removable disk or the version library), leave the program, set the clock, calibrate the touch
// screen and open the operation records.
class AdvancedParamTab : public QWidget {
    Q_OBJECT
  public:
    AdvancedParamTab(PageServices& services, QWidget* parent = nullptr);

    // The owner's store-and-save step (the page's accept, the dialog's acceptDialog).
    void setStoreParameters(std::function<void()> store);
    void load();

    ParameterForm* form() const { return m_form; }
    ParameterGroupPanel* groups() const { return m_groups; }
    TouchLineEdit* newPassword() const { return m_password; }
    TouchLineEdit* confirmPassword() const { return m_confirmation; }
    UpdateActions* updateActions() const { return m_update; }
    CheckBox* testImagesBox() const { return m_testImages; }

  public slots:
    void ChangePwd();
    void SlotExit();
    void SlotModifyTime();
    void SlotCalibration();

  signals:
    void recordsRequested();

  private:
    PageServices& m_services;
    std::function<void()> m_store;
    ParameterForm* m_form;
    ParameterGroupPanel* m_groups;
    TouchLineEdit* m_password;
    TouchLineEdit* m_confirmation;
    CheckBox* m_testImages;
    UpdateActions* m_update;
};

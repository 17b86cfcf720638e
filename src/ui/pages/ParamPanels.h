#pragma once

#include <QWidget>
#include <functional>

#include "ui/pages/PageServices.h"

class ComboBox;
class ParameterForm;

// The system page of both editors: its fields from the descriptor table, the language selector,
// reset count and shut down.
class SystemParamPanel : public QWidget {
    Q_OBJECT
  public:
    SystemParamPanel(PageServices& services, bool hideFactoryFields, QWidget* parent = nullptr);

    void setStoreParameters(std::function<void()> store) { m_store = std::move(store); }
    void load();
    ParameterForm* form() const { return m_form; }
    ComboBox* languageCombo() const { return m_language; }

  public slots:
    void SlotChangeLan(int index);
    void ResetTotal();
    void SlotShutDown();

  private:
    PageServices& m_services;
    std::function<void()> m_store;
    ParameterForm* m_form;
    ComboBox* m_language;
};

// The input and output page: its fields, and the way to the IO name and multi-detection pages.
class IoParamPanel : public QWidget {
    Q_OBJECT
  public:
    IoParamPanel(PageServices& services, bool hideFactoryFields, QWidget* parent = nullptr);

    void load();
    ParameterForm* form() const { return m_form; }

  signals:
    void ioNamesRequested();
    void multiDetectionRequested();

  private:
    ParameterForm* m_form;
};

#pragma once

#include <QWidget>
#include <vector>

#include "params/ParameterFields.h"

class ParameterEditSession;

// The fields of one parameter page, built from the descriptor table over the edit copy: number
// fields for numbers and tenths, check boxes, combo boxes. Every edit goes into the edit copy at
// once (clamped to the field's range); load() shows the edit copy again. Each field's widget is
// named "<key>/<position>", or "camera/<label message>" for per-camera fields.
class ParameterForm : public QWidget {
    Q_OBJECT
  public:
    ParameterForm(ParamPage page, ParameterEditSession& session, QWidget* parent = nullptr);

    // Per-camera fields edit this camera (0-based).
    void setCamera(int camera);
    int camera() const { return m_camera; }
    // The parameter page (true) hides factory fields unless "Display factory param" is on and
    // never shows the dialog-only fields; the dialog (false) shows them all.
    void setFactoryRule(bool hideFactoryFields);
    // Simple display on the parameter page: no factory fields either way.
    void setSimpleMode(bool simple);
    // In the dialog a thermal camera's fields carry its own labels and bounds.
    void setThermal(bool thermal);

    void load();
    static QString objectNameOf(const ParameterField& field);
    QWidget* widgetOf(const ParameterField& field) const;

  signals:
    void edited(const ParameterField* field, int value);

  private:
    struct Entry {
        const ParameterField* field;
        QWidget* widget;
    };
    QWidget* makeWidget(const ParameterField& field);
    void store(const ParameterField& field, int value);
    void refreshVisibility();

    ParamPage m_page;
    ParameterEditSession& m_session;
    int m_camera = 0;
    bool m_hideFactory = false;
    bool m_simple = false;
    bool m_thermal = false;
    std::vector<Entry> m_entries;
};

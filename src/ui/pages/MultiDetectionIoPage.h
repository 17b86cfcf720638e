#pragma once

#include <QWidget>

#include "params/MultiDetectionIo.h"
#include "ui/pages/PageServices.h"

class CheckBox;
class ComboBox;

// The multi-detection IO page over MultiDetectionIo: the number of detections and, per
// detection, its trigger input, the output columns it owns and its cut mode. The model keeps the
// rules; the page shows them (boxes that may not be ticked are disabled).
class MultiDetectionIoPage : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kRows = MultiDetectionIo::kMaxDetections;

    MultiDetectionIoPage(PageServices& services, QWidget* parent = nullptr);

    // Takes the settings of the edit copy (opening the page).
    void load();
    const MultiDetectionIo& model() const { return m_model; }
    ComboBox* countCombo() const { return m_count; }
    ComboBox* triggerCombo(int row) const { return m_trigger[row]; }
    ComboBox* cutCombo(int row) const { return m_cut[row]; }
    CheckBox* columnBox(int row, int column) const { return m_boxes[row][column]; }

  public slots:
    void SlotChangeDetectNum(int item);
    void reset();
    void accept();

  signals:
    void accepted();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();

    PageServices& m_services;
    MultiDetectionIo m_model;
    ComboBox* m_count;
    ComboBox* m_trigger[kRows];
    ComboBox* m_cut[kRows];
    CheckBox* m_boxes[kRows][kRows];
};

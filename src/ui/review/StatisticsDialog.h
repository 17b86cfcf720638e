#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>

#include "stats/ResultBinning.h"

class ResultBarChart;
class ResultStore;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class TimeRangeField;
class QDialog;

// The production statistics dialog: camera, detection, region and time range; the totals and
// the paired OK/NG chart of the store's search, which runs on the store's worker with progress
// and cancel; days that could not be read are named under the totals; the export button writes
// the selection through the store to the USB disk or a folder.
class StatisticsDialog : public QDialog {
    Q_OBJECT
  public:
    // Picks the export folder; "" when none was chosen. The default mounts the USB disk and
    // falls back to a directory chooser.
    using FolderChooser = std::function<QString()>;

    StatisticsDialog(ResultStore& store, int cameras, int detections, QWidget* parent = nullptr);

    void setFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }

    // The filter as the choices stand (combo index i is filter value i - 1).
    StatFilter currentFilter() const;
    TimeRangeField* range() const { return m_range; }
    QComboBox* cameraBox() const { return m_camera; }
    QComboBox* detectBox() const { return m_detect; }
    QComboBox* regionBox() const { return m_region; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* exportButton() const { return m_export; }
    QLabel* totalLabel() const { return m_total; }
    QLabel* ngLabel() const { return m_ngTotal; }
    QLabel* rateLabel() const { return m_rate; }
    QLabel* noteLabel() const { return m_note; }
    QProgressBar* progress() const { return m_progress; }
    ResultBarChart* chart() const { return m_chart; }
    // The warning or tip box shown last (null when none is open).
    QDialog* messageBox() const { return m_box; }

  public slots:
    void SlotConfirm();
    void SlotCancel();
    void SlotExportData();
    // Exports the current selection into folder without asking (the export button asks first).
    void exportTo(const QString& folder);
    void finishSearch();
    void comboxChange(int index);
    void changeLeftInfo(const StatResult& result);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void setBusy(bool busy);
    void showMessage(const QString& text);
    void onExportFinished();

    ResultStore& m_store;
    FolderChooser m_chooseFolder;
    QComboBox* m_camera;
    QComboBox* m_detect;
    QComboBox* m_region;
    TimeRangeField* m_range;
    QPushButton* m_confirm;
    QPushButton* m_cancel;
    QPushButton* m_export;
    QLabel* m_total;
    QLabel* m_ngTotal;
    QLabel* m_rate;
    QLabel* m_note;
    QProgressBar* m_progress;
    ResultBarChart* m_chart;
    QPointer<QDialog> m_box;
    bool m_searched = false;
    bool m_exportOnUsb = false;
    bool m_exporting = false;
};

// Fills a camera, detection or region choice list: "all", then one entry per index.
void FillChoices(QComboBox* box, int count, int message);

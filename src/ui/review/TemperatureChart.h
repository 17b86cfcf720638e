#pragma once

#include <QDateTime>
#include <QDialog>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

#include "stats/ResultBinning.h"
#include "stats/ResultRecord.h"

class QCPGraph;
class QCPItemText;
class QCPItemTracer;
class TemperatureTracer;
class QCustomPlot;
class QComboBox;
class QLabel;
class QPushButton;
class ResultStore;
class TimeRangeField;

// The temperature chart: the live series of the thermal regions over the last fifteen minutes
// (refreshed every second), paused, or the history of a chosen camera, detection, region and
// range read by the store's worker; the export writes the shown selection.
class TemperatureChart : public QDialog {
    Q_OBJECT
  public:
    enum Mode { Live = 0, Paused = 1, History = 2 };
    using FolderChooser = std::function<QString()>;
    using Clock = std::function<QDateTime()>;

    TemperatureChart(ResultStore& store, int cameras, int detections, QWidget* parent = nullptr,
                     Clock clock = nullptr);
    ~TemperatureChart() override;

    void setFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }

    Mode mode() const { return m_mode; }
    // Live mode: the plot rebuilt from the live series, the window following the clock.
    void startLive();
    void togglePause();
    StatFilter currentFilter() const;

    QCustomPlot* plot() const { return m_plot; }
    TimeRangeField* range() const { return m_range; }
    QComboBox* cameraBox() const { return m_camera; }
    QComboBox* detectBox() const { return m_detect; }
    QComboBox* regionBox() const { return m_region; }
    QPushButton* modeButton() const { return m_modeButton; }
    QPushButton* searchButton() const { return m_search; }
    QPushButton* exportButton() const { return m_export; }
    QLabel* noteLabel() const { return m_note; }
    QDialog* messageBox() const { return m_box; }
    // "显示标签" / "隐藏标签" (checked: a touch on the plot shows the tracer and its label).
    QPushButton* labelButton() const { return m_labelButton; }
    // "区域移动" / "区域放大" (checked: a drag zooms into its rectangle).
    QPushButton* dragButton() const { return m_dragButton; }
    // "还原": the window the chart set last (live, paused or the search range).
    QPushButton* restoreButton() const { return m_restoreButton; }
    QCPItemTracer* tracer() const;
    QCPItemText* tracerText() const;
    // "数据加载中" while a history search reads (null when none is open).
    QDialog* loadingBox() const { return m_loading; }
    // The graph of a series key ("C:c_D:d_F:f"), null when it has none.
    QCPGraph* graphOf(const QString& key) const;
    // "相机:%1_%2_区域:%3" from camera, detection and region indexes.
    static QString SeriesName(const QString& key);

  public slots:
    void SlotSearch();
    void SlotExportData();
    void exportTo(const QString& folder);
    // Every second in live mode: window, new points, replot.
    void refreshLive();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void rebuild(const TempSeries& series);
    // The tracer on the selected visible graph (else the first visible one) at the pointer.
    void placeTracer(const QPoint& pixel);
    void setLabelsShown(bool shown);
    void setZoomMode(bool zoom);
    void restoreWindow();
    void applyChoiceFilter();
    void setWindow(const QDateTime& from, const QDateTime& to);
    void rescaleTemperature();
    void showMessage(const QString& text);
    void onHistoryRead();
    void onExportFinished();

    ResultStore& m_store;
    Clock m_clock;
    FolderChooser m_chooseFolder;
    Mode m_mode = Live;
    QTimer m_timer;
    QCustomPlot* m_plot;
    QComboBox* m_camera;
    QComboBox* m_detect;
    QComboBox* m_region;
    TimeRangeField* m_range;
    QPushButton* m_modeButton;
    QPushButton* m_search;
    QPushButton* m_export;
    QPushButton* m_labelButton;
    QPushButton* m_dragButton;
    QPushButton* m_restoreButton;
    QLabel* m_note;
    std::unique_ptr<TemperatureTracer> m_tracer;
    QDateTime m_windowFrom;
    QDateTime m_windowTo;
    QPointer<QDialog> m_loading;
    QMap<QString, QCPGraph*> m_graphs;
    QPointer<QDialog> m_box;
    bool m_exporting = false;
    bool m_exportOnUsb = false;
};

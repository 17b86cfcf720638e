#pragma once

#include <QAbstractTableModel>
#include <QWidget>

#include "ui/review/ReportRows.h"

class QTableView;

// The rows of a camera's report table: number, tool, lower, upper, value, result.
class CameraReportModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    using QAbstractTableModel::QAbstractTableModel;

    void setRows(const QVector<ReportRow>& rows);
    const QVector<ReportRow>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The column labels as shown (broken into lines when the columns are narrow); empty: the
    // catalogue's.
    void setLabels(const QStringList& labels);

  private:
    QVector<ReportRow> m_rows;
    QStringList m_labels;
};

// The per-camera report inside a camera panel: the regions of the running detection with
// limits, measured value and verdict, refreshed after every detection.
class CameraReport : public QWidget {
    Q_OBJECT
  public:
    explicit CameraReport(QWidget* parent = nullptr);

    void setRows(const QVector<ReportRow>& rows);
    CameraReportModel* model() const { return m_model; }
    QTableView* table() const { return m_table; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Column widths from the header labels and the viewport's width.
    void FitColumns();

    CameraReportModel* m_model;
    QTableView* m_table;
    int m_labelPixels = 0;  // the header's font size as last set
};

#pragma once

#include <QWidget>

#include "stats/ResultBinning.h"

class QCPBars;
class QCustomPlot;
class QLabel;

// The paired OK/NG bar chart of the statistics dialog: per bin a green OK bar and a red NG bar
// side by side, the bin's start and end under it. A range without results keeps the axes and
// the legend and shows a message instead of bars.
class ResultBarChart : public QWidget {
    Q_OBJECT
  public:
    explicit ResultBarChart(QWidget* parent = nullptr);

    void setResult(const StatResult& result);
    void clear();

    QCustomPlot* plot() const { return m_plot; }
    QCPBars* okBars() const { return m_ok; }
    QCPBars* ngBars() const { return m_ng; }
    QLabel* message() const { return m_message; }

  signals:
    void finishDraw();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QCustomPlot* m_plot;
    QCPBars* m_ok;
    QCPBars* m_ng;
    QLabel* m_message;
};

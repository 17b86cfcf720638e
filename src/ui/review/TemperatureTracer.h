#pragma once

class QCPGraph;
class QCPItemText;
class QCPItemTracer;
class QCustomPlot;

// The gold marker of the temperature chart and its label "日期:%1\n温度:%2", on the plot's
// "overlay" layer: put on a graph's point nearest to a time, or hidden.
class TemperatureTracer {
  public:
    explicit TemperatureTracer(QCustomPlot* plot);

    // Marks the point of `graph` nearest to `seconds` (its time and temperature in the label).
    void place(QCPGraph* graph, double seconds);
    // Hidden and off its graph (before the graphs are rebuilt).
    void hide();

    QCPItemTracer* marker() const { return m_tracer; }
    QCPItemText* label() const { return m_text; }

  private:
    QCPItemTracer* m_tracer;
    QCPItemText* m_text;
};

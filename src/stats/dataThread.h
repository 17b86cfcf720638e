#pragma once

#include <QThread>

class TemperatureChartData;

// The result store's search worker: one run per search request.
class dataThread : public QThread {
    Q_OBJECT
  public:
    explicit dataThread(TemperatureChartData* data) : m_data(data) {}

  protected:
    void run() override;

  private:
    TemperatureChartData* m_data;
};

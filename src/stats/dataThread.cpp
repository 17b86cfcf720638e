/*
 * Runs the chart data's RunWorker once per start of the thread.
 */
#include "stats/dataThread.h"

#include "stats/TemperatureChartData.h"

void dataThread::run() {
    m_data->RunWorker();
}

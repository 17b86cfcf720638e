/*
 * Runs the result store's RunWorker once per start, then the thread ends.
 */
#include "stats/ResultSearchThread.h"

#include "stats/ResultStore.h"

void ResultSearchThread::run() {
    m_data->RunWorker();
}

#pragma once

#include <QThread>

class ResultStore;

// The result store's search worker: one run per search request.
class ResultSearchThread : public QThread {
    Q_OBJECT
  public:
    explicit ResultSearchThread(ResultStore* data) : m_data(data) {}

  protected:
    void run() override;

  private:
    ResultStore* m_data;
};

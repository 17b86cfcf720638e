#pragma once

#include <QWidget>

#include "ui/pages/PageServices.h"

class QListWidget;
class QSqlTableModel;
class QTableView;

// The operation-records browser: today first, then the archived days, newest first; the chosen
// day's records, latest first (read-only); and clearing today's records, which needs level 2
// and leaves one record of the clearing.
class RecordsBrowser : public QWidget {
    Q_OBJECT
  public:
    RecordsBrowser(PageServices& services, QWidget* parent = nullptr);

    // Lists the days again and shows today (the page is opened).
    void UpdateRecord();
    QListWidget* dayList() const { return m_days; }
    QTableView* table() const { return m_table; }

  public slots:
    void showDay(int index);
    void SlotClearRecord();

  private:
    PageServices& m_services;
    QListWidget* m_days;
    QTableView* m_table;
    QSqlTableModel* m_model = nullptr;
    QStringList m_dayNames;
};

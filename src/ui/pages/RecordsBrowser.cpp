/*
 * Shows one day's operation records in a table beside the list of days. UpdateRecord fills
 * m_dayNames and the list widget from the same day list, and showDay takes a row number as an
 * index into m_dayNames, so the two must keep the same order. Clearing ends in UpdateRecord, which
 * brings the list and the table up to date together.
 */
#include "ui/pages/RecordsBrowser.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QSqlTableModel>
#include <QTableView>
#include <QVBoxLayout>

#include "app/TextCatalogue.h"
#include "params/OperationRecords.h"
#include "ui/kit/Buttons.h"

namespace {

constexpr int kMsgClear = 184;
constexpr int kMsgClearQuestion = 297;
constexpr int kMsgCleared = 298;
constexpr int kAdvancedLevel = 2;

}  // namespace

RecordsBrowser::RecordsBrowser(PageServices& services, QWidget* parent)
    : QWidget(parent),
      m_services(services),
      m_days(new QListWidget(this)),
      m_table(new QTableView(this)) {
    m_days->setObjectName(QStringLiteral("RecordDays"));
    m_days->setFixedWidth(220);
    m_days->setStyleSheet(
        QStringLiteral("QListWidget{font-family: SimHei;font-size: 22px;background: white}"));
    m_table->setObjectName(QStringLiteral("RecordTable"));
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setStyleSheet(QStringLiteral("QTableView{font-size: 18px;background: white}"));
    auto* clear = new ColorButton(UiText(kMsgClear), this);
    clear->setObjectName(QStringLiteral("ClearRecords"));
    clear->setFixedSize(210, 80);
    connect(clear, &QPushButton::clicked, this, &RecordsBrowser::SlotClearRecord);
    auto* side = new QVBoxLayout;
    side->addWidget(m_days, 1);
    side->addWidget(clear);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(side);
    layout->addWidget(m_table, 1);
    connect(m_days, &QListWidget::currentRowChanged, this, &RecordsBrowser::showDay);
}

void RecordsBrowser::UpdateRecord() {
    m_dayNames = OperationRecords::Instance().DayList();
    {
        // Refilling the list would emit currentRowChanged and run showDay in the middle of the
        // change. With the signals blocked, the single call after this block loads the table once.
        const QSignalBlocker block(m_days);
        m_days->clear();
        m_days->addItems(m_dayNames);
        m_days->setCurrentRow(m_dayNames.isEmpty() ? -1 : 0);
    }
    showDay(m_dayNames.isEmpty() ? -1 : 0);
}

void RecordsBrowser::showDay(int index) {
    // The table lets go of the model before it is deleted. Clearing m_model as well keeps the
    // early returns below from leaving a dangling pointer for the next call.
    m_table->setModel(nullptr);
    delete m_model;
    m_model = nullptr;
    if (index < 0 || index >= m_dayNames.size()) {
        return;
    }
    const QSqlDatabase db = OperationRecords::Instance().OpenDay(m_dayNames, index);
    if (!db.isOpen()) {
        return;  // an archive that cannot be opened shows an empty table
    }
    m_model = CreateRecordModel(db, this);
    m_table->setModel(m_model);
    for (int column = 0; column < 3; ++column) {
        m_table->setColumnWidth(column, OperationRecords::kColumnWidths[column]);
    }
}

void RecordsBrowser::SlotClearRecord() {
    // The level is checked again after the question because it may have dropped while the question
    // was waiting for an answer.
    if (!m_services.require(kAdvancedLevel) || !m_services.question(kMsgClearQuestion) ||
        m_services.level() < kAdvancedLevel) {
        return;
    }
    OperationRecords::Instance().Clear();
    // Written after Clear() so that this record survives it, and before UpdateRecord() so that the
    // refreshed table can show it.
    m_services.writeRecord(UiText(kMsgCleared));
    UpdateRecord();
}

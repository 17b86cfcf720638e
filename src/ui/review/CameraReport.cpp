#include "ui/review/CameraReport.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

#include "app/TextCatalogue.h"

namespace {
constexpr int kMsgColumns[] = {980, 981, 982, 983, 984, 871};
constexpr int kColumns = 6;

QString Number(double v) {
    return QString::number(v, 'g', 10);
}
}  // namespace

void CameraReportModel::setRows(const QVector<ReportRow>& rows) {
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int CameraReportModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows.size();
}

int CameraReportModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant CameraReportModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) {
        return {};
    }
    const ReportRow& row = m_rows[index.row()];
    switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
                case 0:
                    return row.index;
                case 1:
                    return row.tool;
                case 2:
                    return Number(row.lower);
                case 3:
                    return Number(row.upper);
                case 4:
                    return Number(row.value);
                default:
                    return row.ok ? QStringLiteral("OK") : QStringLiteral("NG");
            }
        case Qt::TextAlignmentRole:
            return int(Qt::AlignCenter);
        case Qt::ForegroundRole:
            if (index.column() == kColumns - 1) {
                return QColor(row.ok ? Qt::green : Qt::red);
            }
            return QColor(Qt::white);
        default:
            return {};
    }
}

QVariant CameraReportModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < kColumns) {
        return UiText(kMsgColumns[section]);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

CameraReport::CameraReport(QWidget* parent)
    : QWidget(parent), m_model(new CameraReportModel(this)), m_table(new QTableView(this)) {
    setObjectName(QStringLiteral("CameraReportForm"));
    m_table->setObjectName(QStringLiteral("_tableView"));
    m_table->setModel(m_model);
    m_table->setStyleSheet(
        QStringLiteral("QTableView{background-color: #262E34;alternate-background-color: #3D4449;"
                       "font-size:14px;color: white;border-style:none;outline:0px;"
                       "gridline-color: rgba(255, 255, 255, 0);}"
                       "QHeaderView::section{color: white;background-color: #2687F2;font-size:16px;"
                       "border:none;}"));
    m_table->setAlternatingRowColors(true);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setMinimumHeight(200);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_table);
}

void CameraReport::setRows(const QVector<ReportRow>& rows) {
    m_model->setRows(rows);
}

void CameraReport::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int width = m_table->viewport()->width() / kColumns;
    for (int c = 0; c < kColumns - 1; ++c) {
        m_table->setColumnWidth(c, width);
    }
}

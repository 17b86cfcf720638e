#include "ui/review/CameraReport.h"

#include <algorithm>
#include <array>

#include <QEvent>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include "app/TextCatalogue.h"
#include "ui/kit/TextWrap.h"

namespace {
constexpr int kMsgColumns[] = {980, 981, 982, 983, 984, 871};
constexpr int kColumns = 6;

constexpr int kLabelPixels[] = {16, 14, 12};  // the header's font sizes, largest first

QString Number(double v) {
    return QString::number(v, 'g', 10);
}

QString ColumnLabel(int column) {
    return UiText(kMsgColumns[column]);
}

// `label` on two lines of about the same width, or unchanged when it cannot break.
QString TwoLines(const QString& label, const QFont& font) {
    const int whole = QFontMetrics(font).horizontalAdvance(label);
    for (int width = (whole + 1) / 2; width < whole; width += 2) {
        const QString wrapped = WrappedText(label, font, width);
        if (wrapped.count(QLatin1Char('\n')) <= 1) {
            return wrapped;
        }
    }
    return label;
}

int WidestLine(const QString& text, const QFontMetrics& metrics) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return widest;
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
                    return row.valueText.isEmpty() ? Number(row.value) : row.valueText;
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
        return m_labels.value(section, ColumnLabel(section));
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

void CameraReportModel::setLabels(const QStringList& labels) {
    if (labels != m_labels) {
        m_labels = labels;
        emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
    }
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
                       "QHeaderView{font-size:16px;}"
                       "QHeaderView::section{color: white;background-color: #2687F2;"
                       "border:none;}"));
    m_table->setAlternatingRowColors(true);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->verticalHeader()->hide();
    // The header elides with its own font: the labels' size is set on the header, not only on
    // its sections, or narrow columns get labels measured too short that run into each other.
    m_table->horizontalHeader()->setTextElideMode(Qt::ElideRight);
    // Narrow panels give a column less than the style's minimum; it must not push the table
    // wider than the panel.
    m_table->horizontalHeader()->setMinimumSectionSize(1);
    m_table->setMinimumHeight(200);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_table);
    m_table->viewport()->installEventFilter(this);
}

void CameraReport::setRows(const QVector<ReportRow>& rows) {
    m_model->setRows(rows);
}

void CameraReport::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitColumns();
}

bool CameraReport::eventFilter(QObject* watched, QEvent* event) {
    // The viewport gets its size after this widget's resize event, and again when the
    // vertical scroll bar comes or goes.
    if (watched == m_table->viewport() && event->type() == QEvent::Resize) {
        FitColumns();
    }
    return QWidget::eventFilter(watched, event);
}

void CameraReport::FitColumns() {
    // Each column as wide as its label, in the largest font at which all labels fit on one line
    // or, failing that, on two. Room to spare goes to all alike; when not even that fits, the
    // columns shrink in proportion and the labels are elided. The last column takes the rest (a
    // stretched last section would keep its default width).
    QHeaderView* header = m_table->horizontalHeader();
    const int margin =
        2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 6;
    const int available = m_table->viewport()->width();
    QStringList labels;
    std::array<int, kColumns> wanted{};
    int total = 0;
    int pixels = 0;
    // One line each; with `split` the widest labels go on two lines, one after the other, until
    // they fit (short words stay whole).
    const auto measure = [&](bool split, int size) {
        QFont font = header->font();
        font.setPixelSize(size);
        const QFontMetrics metrics(font);
        labels.clear();
        total = 0;
        for (int c = 0; c < kColumns; ++c) {
            labels << ColumnLabel(c);
            wanted[size_t(c)] = metrics.horizontalAdvance(labels.last()) + margin;
            total += wanted[size_t(c)];
        }
        std::array<bool, kColumns> tried{};
        while (split && total > available) {
            int widest = -1;
            for (int c = 0; c < kColumns; ++c) {
                if (!tried[size_t(c)] &&
                    (widest < 0 || wanted[size_t(c)] > wanted[size_t(widest)])) {
                    widest = c;
                }
            }
            if (widest < 0) {
                break;
            }
            tried[size_t(widest)] = true;
            labels[widest] = TwoLines(labels[widest], font);
            total -= wanted[size_t(widest)];
            wanted[size_t(widest)] = WidestLine(labels[widest], metrics) + margin;
            total += wanted[size_t(widest)];
        }
        pixels = size;
        return total <= available;
    };
    const auto fits = [&] {
        for (bool split : {false, true}) {
            for (int size : kLabelPixels) {
                if (measure(split, size)) {
                    return true;
                }
            }
        }
        return false;
    };
    if (!fits()) {
        measure(false, kLabelPixels[std::size(kLabelPixels) - 1]);
    }
    if (pixels != m_labelPixels) {
        m_labelPixels = pixels;
        header->setStyleSheet(QStringLiteral("QHeaderView{font-size:%1px;}").arg(pixels));
    }
    const bool twoLines = std::any_of(labels.cbegin(), labels.cend(), [](const QString& label) {
        return label.contains(QLatin1Char('\n'));
    });
    header->setTextElideMode(twoLines ? Qt::ElideNone : Qt::ElideRight);
    m_model->setLabels(labels);
    int used = 0;
    for (int c = 0; c < kColumns - 1; ++c) {
        const int w = wanted[size_t(c)];
        const int width = total <= available ? w + (available - total) / kColumns
                                             : std::max(1, w * available / total);
        m_table->setColumnWidth(c, width);
        used += width;
    }
    m_table->setColumnWidth(kColumns - 1, std::max(1, available - used));
}

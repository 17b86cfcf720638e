/*
 * Draws two bar series over one shared set of bins with QCustomPlot. The constructor sets up axes,
 * series, legend and the overlay label once; setResult then replaces the data, tick labels and
 * ranges together, and clear goes back to an empty view. Changed data shows only after a replot,
 * so both methods call it once everything is set, and setResult emits finishDraw after that.
 */
#include "ui/review/ResultBarChart.h"

#include <qcustomplot.h>

#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "app/TextCatalogue.h"

namespace {
constexpr int kMsgQualified = 589;
constexpr int kMsgAnomaly = 590;
constexpr int kMsgNoData = 887;
// In axis units, where bins are 1 apart: a pair fills 0.76, which leaves a gap of 0.24 to the next
// pair.
constexpr double kBarWidth = 0.38;

void StyleAxis(QCPAxis* axis) {
    const QColor grey(0x70, 0x70, 0x70);
    axis->setBasePen(QPen(grey));
    axis->setTickPen(QPen(grey));
    axis->setSubTickPen(QPen(grey));
    axis->setTickLabelColor(Qt::white);
    axis->setLabelColor(Qt::white);
    axis->grid()->setPen(QPen(QColor(0x40, 0x40, 0x40), 1, Qt::DotLine));
}
}  // namespace

ResultBarChart::ResultBarChart(QWidget* parent)
    : QWidget(parent), m_plot(new QCustomPlot(this)), m_message(new QLabel(this)) {
    setObjectName(QStringLiteral("ResultBarChart"));
    m_plot->setBackground(QColor(0x26, 0x2E, 0x34));
    m_plot->axisRect()->setBackground(QColor(0x26, 0x2E, 0x34));
    StyleAxis(m_plot->xAxis);
    StyleAxis(m_plot->yAxis);
    m_plot->xAxis->grid()->setVisible(false);
    m_plot->xAxis->setTickLabelFont(QFont(QStringLiteral("SimHei"), 8));

    // A QCPBars registers with the plot of its axes, which owns and deletes it.
    m_ok = new QCPBars(m_plot->xAxis, m_plot->yAxis);
    m_ok->setName(UiText(kMsgQualified));
    m_ok->setPen(Qt::NoPen);
    m_ok->setBrush(QColor(0, 255, 0, 200));
    m_ok->setWidth(kBarWidth);
    m_ng = new QCPBars(m_plot->xAxis, m_plot->yAxis);
    m_ng->setName(UiText(kMsgAnomaly));
    m_ng->setPen(Qt::NoPen);
    m_ng->setBrush(QColor(255, 0, 0, 200));
    m_ng->setWidth(kBarWidth);

    m_plot->legend->setVisible(true);
    m_plot->legend->setBrush(Qt::NoBrush);
    m_plot->legend->setBorderPen(Qt::NoPen);
    m_plot->legend->setTextColor(Qt::white);
    m_plot->legend->setFont(QFont(QStringLiteral("SimHei"), 12));
    // The legend is the first element of the inset layout, hence index 0.
    m_plot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);

    m_message->setAlignment(Qt::AlignCenter);
    m_message->setStyleSheet(QStringLiteral("color: white; font-size: 28px;"));
    m_message->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_message->hide();

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_plot);
    clear();
}

void ResultBarChart::clear() {
    m_ok->data()->clear();
    m_ng->data()->clear();
    // A new, empty text ticker drops the labels of the previous bins.
    m_plot->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTickerText));
    m_plot->xAxis->setRange(0, 1);
    m_plot->yAxis->setRange(0, 10);
    m_message->hide();
    m_plot->replot();
}

void ResultBarChart::setResult(const StatResult& result) {
    // okCounts decides the number of bins; where the other lists are shorter, the missing counts
    // read 0 and the missing times are blank.
    const int bins = result.okCounts.size();
    QVector<double> keys(bins);
    QVector<double> okLeft(bins);
    QVector<double> ngRight(bins);
    QVector<double> ok(bins);
    QVector<double> ng(bins);
    QSharedPointer<QCPAxisTickerText> ticker(new QCPAxisTickerText);
    int largest = 0;
    for (int i = 0; i < bins; ++i) {
        keys[i] = i + 1;
        // Shifting each bar by half its width makes the pair meet at the key: bin 1 has OK centred
        // at 0.81 and NG at 1.19.
        okLeft[i] = keys[i] - kBarWidth / 2;
        ngRight[i] = keys[i] + kBarWidth / 2;
        ok[i] = result.okCounts[i];
        ng[i] = i < result.ngCounts.size() ? result.ngCounts[i] : 0;
        largest = std::max({largest, result.okCounts[i], int(ng[i])});
        QString start = i < result.binStart.size() ? result.binStart[i] : QString();
        QString end = i < result.binEnd.size() ? result.binEnd[i] : QString();
        // "MM-dd hh:mm:ss": the day above the time keeps narrow bins readable.
        ticker->addTick(keys[i], start.replace(QLatin1Char(' '), QLatin1Char('\n')) +
                                     QStringLiteral("\n-\n") +
                                     end.replace(QLatin1Char(' '), QLatin1Char('\n')));
    }
    // The last argument promises keys in ascending order, which holds because they grow with i.
    m_ok->setData(okLeft, ok, true);
    m_ng->setData(ngRight, ng, true);
    m_plot->xAxis->setTicker(ticker);
    // The outer bars reach from 0.62 to bins + 0.38, so three bins fit whole into 0.3 to 3.7.
    // Without bins the range is still 0.3 to 1.7.
    m_plot->xAxis->setRange(0.3, std::max(1, bins) + 0.7);
    // Leaves 15% of headroom: a largest count of 40 gives a top of 46. With only zero counts the
    // top is 10, as an axis needs some length.
    m_plot->yAxis->setRange(0, largest > 0 ? largest * 1.15 : 10);
    m_message->setText(UiText(kMsgNoData));
    m_message->setVisible(result.isEmpty());
    m_message->raise();
    m_plot->replot();
    emit finishDraw();
}

void ResultBarChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The label lies over the plot outside the layout, so it must be resized by hand to stay
    // centred.
    m_message->setGeometry(rect());
}

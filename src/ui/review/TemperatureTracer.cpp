/*
 * Marks one point of a graph with a circle and a text on a layer above the graphs. place moves
 * both items to a point and shows them; hide makes them invisible and drops the graph pointer. The
 * caller does the replot, and the plot owns both items.
 */
#include "ui/review/TemperatureTracer.h"

#include <qcustomplot.h>

#include <QDateTime>
#include <cmath>

#include "app/TextCatalogue.h"

namespace {

constexpr int kMsgTracerText = 1126;
const QColor kGold(255, 215, 0);

}  // namespace

TemperatureTracer::TemperatureTracer(QCustomPlot* plot) {
    const QString overlay = QStringLiteral("overlay");
    plot->addLayer(overlay, nullptr, QCustomPlot::limAbove);
    plot->layer(overlay)->setMode(QCPLayer::lmBuffered);
    m_tracer = new QCPItemTracer(plot);
    m_tracer->setLayer(overlay);
    m_tracer->setStyle(QCPItemTracer::tsCircle);
    m_tracer->setSize(10);
    m_tracer->setPen(QPen(kGold, 2));
    m_tracer->setBrush(kGold);
    // Without interpolation the marker snaps to a real point: with points at 100 and 110, a
    // request for 103 lands on 100.
    m_tracer->setInterpolating(false);
    m_text = new QCPItemText(plot);
    m_text->setLayer(overlay);
    m_text->setColor(kGold);
    m_text->setFont(QFont(QStringLiteral("SimHei"), 12));
    m_text->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
    m_text->setTextAlignment(Qt::AlignLeft);
    m_text->setPadding(QMargins(8, 4, 8, 4));
    hide();
}

void TemperatureTracer::place(QCPGraph* graph, double seconds) {
    m_tracer->setGraph(graph);
    m_tracer->setGraphKey(seconds);
    // The position is otherwise updated when the item is drawn, so without this call the label
    // would show the previous point.
    m_tracer->updatePosition();
    const double time = m_tracer->position->key();
    const double temperature = m_tracer->position->value();
    m_text->position->setCoords(time, temperature);
    m_text->setText(UiText(kMsgTracerText)
                        .arg(QDateTime::fromSecsSinceEpoch(qint64(std::llround(time)))
                                 .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                             QString::number(temperature, 'g')));
    m_tracer->setVisible(true);
    m_text->setVisible(true);
}

void TemperatureTracer::hide() {
    m_tracer->setGraph(nullptr);
    m_tracer->setVisible(false);
    m_text->setVisible(false);
}

#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

// A text that does not fit the widget that shows it: wider or taller than the space the widget
// gives its text, or shortened with an ellipsis.
struct TextFault {
    QString widget;  // class and object name
    QString text;
    QSize needed;
    QSize available;
    QString describe() const;
};

// Every visible button, label, tab, header section and combo-box entry under the given widgets,
// and every text they paint themselves (DrawPaintedText), measured with its font against the
// rectangle it is drawn in. Painted texts are noted when painted: grab the widgets first.
QList<TextFault> TextFaults(const QList<QWidget*>& roots);

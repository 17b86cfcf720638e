#pragma once

#include <QFont>
#include <QList>
#include <QRect>
#include <QString>

class QPainter;
class QWidget;

// A text a widget paints itself, as it was last painted: the rectangle it was given, the
// alignment flags and the font.
struct PaintedText {
    QRect rect;
    int flags = 0;
    QFont font;
    QString text;
};

// Draws `text` in `rect` like QPainter::drawText and notes it on `owner`, so the texts a widget
// paints can be measured like a label's. A later text in the same rectangle replaces the note.
void DrawPaintedText(QPainter& painter, QWidget* owner, const QRect& rect, int flags,
                     const QString& text);
QList<PaintedText> PaintedTexts(const QWidget* owner);

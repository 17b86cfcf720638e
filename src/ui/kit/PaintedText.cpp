/*
 * Draws text and records it in a dynamic property of the widget, from which PaintedTexts() later
 * rebuilds the list. Nothing here removes a note, so a rectangle that is no longer painted keeps
 * its last text.
 */
#include "ui/kit/PaintedText.h"

#include <QPainter>
#include <QVariant>
#include <QWidget>

namespace {

constexpr char kProperty[] = "paintedTexts";

// The key comes from the rectangle alone, such as "0,10,80,20". The list is returned in the string
// order of these keys, not in painting order.
QString Key(const QRect& rect) {
    return QStringLiteral("%1,%2,%3,%4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

}  // namespace

void DrawPaintedText(QPainter& painter, QWidget* owner, const QRect& rect, int flags,
                     const QString& text) {
    painter.drawText(rect, flags, text);
    if (!owner) {
        return;
    }
    QVariantMap notes = owner->property(kProperty).toMap();
    // PaintedTexts() reads these four entries by position, so both must change together.
    notes.insert(Key(rect), QVariantList{rect, flags, painter.font(), text});
    owner->setProperty(kProperty, notes);
}

QList<PaintedText> PaintedTexts(const QWidget* owner) {
    QList<PaintedText> texts;
    const QVariantMap notes = owner->property(kProperty).toMap();
    for (const QVariant& note : notes) {
        const QVariantList fields = note.toList();
        if (fields.size() == 4) {
            texts << PaintedText{fields[0].toRect(), fields[1].toInt(), fields[2].value<QFont>(),
                                 fields[3].toString()};
        }
    }
    return texts;
}

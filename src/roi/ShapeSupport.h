#pragma once

#include <QPainter>
#include <QTextStream>

// Internals shared by the shape implementations.
namespace shape_support {

// Next integer of a record, 0 once the stream is exhausted or holds something else.
inline int ReadInt(QTextStream& stream) {
    if (stream.status() != QTextStream::Ok) {
        return 0;
    }
    int value = 0;
    stream >> value;
    return stream.status() == QTextStream::Ok ? value : 0;
}

// The outline pen: the caller's pen, width 3, magenta while selected.
inline void PrepareOutlinePen(QPainter& painter, bool selected) {
    QPen pen = painter.pen();
    pen.setWidth(3);
    if (selected) {
        pen.setColor(Qt::magenta);
    }
    painter.setPen(pen);
}

inline int Scale(int v, float s) {
    return static_cast<int>(v * s);
}

}  // namespace shape_support

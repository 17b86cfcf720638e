/*
 * Breaks text greedily: it is split at its own line breaks, and each of those lines is cut at the
 * furthest break the boundary finder offers that still fits the measured width. WrappedText
 * prepares the metrics and the lines, WrappedLine does the cutting, and the pieces are joined with
 * newlines again.
 */
#include "ui/kit/TextWrap.h"

#include <QFontMetrics>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace {

QString WrappedLine(const QString& line, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(line) <= width) {
        return line;
    }
    const auto fits = [&](int from, int to) {
        return metrics.horizontalAdvance(line.mid(from, to - from).trimmed()) <= width;
    };
    QStringList lines;
    int start = 0;
    int lastFit = 0;  // the furthest break after `start` whose line fits; `start`: none yet
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, line);
    for (int at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
        if (fits(start, at)) {
            lastFit = at;
            continue;
        }
        // The piece up to `at` is too wide, so the line ends at the last break that fitted, and
        // the rest up to `at` is measured again as the start of the next line.
        if (lastFit > start) {
            lines << line.mid(start, lastFit - start).trimmed();
            start = lastFit;
            if (fits(start, at)) {
                lastFit = at;
                continue;
            }
        }
        // One word wider than the line: it stays whole on a line of its own.
        lines << line.mid(start, at - start).trimmed();
        start = lastFit = at;
    }
    if (start < line.size()) {
        lines << line.mid(start).trimmed();
    }
    // Trimming can leave a piece of blanks empty, and it must not show up as an empty line.
    lines.removeAll(QString());
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

QString WrappedText(const QString& text, const QFont& font, int width) {
    const QFontMetrics metrics(font);
    QStringList lines =
        QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n'));
    for (QString& line : lines) {
        line = WrappedLine(line, metrics, width);
    }
    return lines.join(QLatin1Char('\n'));
}

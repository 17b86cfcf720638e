/*
 * Limits points and rectangles to the usable part of the image and provides the tolerance tests,
 * each built on Near().
 */
#include "roi/RoiGeometry.h"

#include <algorithm>
#include <cstdlib>

int ClampCoordinate(int value, bool isX, int W, int H) {
    const int size = isX ? W : H;
    const int limit = size - 3;
    const int margined = value <= 2 ? 3 : std::min(value, limit);
    // An image too small for the margin still gets a pixel of its own, never one beyond it.
    return std::clamp(margined, 0, std::max(size - 1, 0));
}

void ClampRect(QRect& rect, int W, int H, bool keepSize) {
    int left = rect.left();
    int top = rect.top();
    int right = rect.right();
    int bottom = rect.bottom();
    if (left > right) {
        std::swap(left, right);
    }
    if (top > bottom) {
        std::swap(top, bottom);
    }
    const int maxX = W - 3;
    const int maxY = H - 3;
    if (keepSize) {
        if (left < 3) {
            right += 3 - left;
            left = 3;
        }
        if (top < 3) {
            bottom += 3 - top;
            top = 3;
        }
        // Right and bottom are corrected last, so they take precedence when the rectangle is too
        // large to fit. With W = 100, edges 0 and 120 become 3 and 123, then -23 and 97: the size
        // is kept and the left edge lies outside.
        if (right > maxX) {
            left -= right - maxX;
            right = maxX;
        }
        if (bottom > maxY) {
            top -= bottom - maxY;
            bottom = maxY;
        }
    } else {
        auto clampEdge = [](int v, int limit) { return v < 3 ? 3 : (v > limit ? limit : v); };
        left = clampEdge(left, maxX);
        right = clampEdge(right, maxX);
        top = clampEdge(top, maxY);
        bottom = clampEdge(bottom, maxY);
    }
    rect.setCoords(left, top, right, bottom);
}

// The comparison is strict: a tolerance of 60 is cut to 50, and a distance of exactly 50 is not
// near.
bool Near(int a, int b, int tol) {
    const int t = std::clamp(tol, 3, 50);
    return std::abs(a - b) < t;
}

bool PointNear(const QPoint& p, const QPoint& q, int tol) {
    return Near(p.x(), q.x(), tol) && Near(p.y(), q.y(), tol);
}

bool NearEdge(int a, int b, int c, int lo, int hi, int tol) {
    return Near(a, b, tol) && lo <= c && c <= hi;
}

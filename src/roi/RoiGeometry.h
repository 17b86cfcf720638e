#pragma once

#include <QPoint>
#include <QRect>

// Small geometry helpers shared by the region shapes and the region editor. Every coordinate is a
// pixel of the full camera image (W x H). The outermost three pixels of the image are never part
// of a region: the detection filters need that margin.

// A value <= 2 becomes 3; a value above W - 3 (x) or H - 3 (y) becomes that limit. In an image
// of fewer than 7 pixels that side, the result is still a pixel of the image.
int ClampCoordinate(int value, bool isX, int W, int H);

// Keeps a rectangle inside [3, W - 3] x [3, H - 3]. Reversed edges are swapped first. With
// keepSize the rectangle is shifted without resizing; otherwise every edge is clamped alone.
void ClampRect(QRect& rect, int W, int H, bool keepSize);

// |a - b| < tol, with tol limited to 3 ... 50.
bool Near(int a, int b, int tol);
// Near in x and near in y.
bool PointNear(const QPoint& p, const QPoint& q, int tol);
// Near(a, b, tol) and lo <= c <= hi.
bool NearEdge(int a, int b, int c, int lo, int hi, int tol);

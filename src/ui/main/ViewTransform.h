#pragma once

#include <QPointF>

// Zoom and pan of the single-camera view: offsets in view pixels, one zoom factor per axis
// (1 ... 32) and the point that stays fixed while zooming.
class ViewTransform {
  public:
    static constexpr double kStep = 1.2;
    static constexpr double kMaxZoom = 32.0;
    // Zooming out below this snaps back to 1, so the view always returns to exactly 1.
    static constexpr double kSnapBelow = 1.1;

    // delta > 0 zooms in one step, delta < 0 out one step, 0 resets.
    void scale(int delta);
    void reset();
    // Moves by (dx, dy) zoom steps.
    void move(int dx, int dy);
    void setCentre(const QPointF& centre) { m_centre = centre; }
    // Shifts the picture by (dx, dy) view pixels (a drag while zoomed).
    void pan(double dx, double dy);
    // The view point last touched: the centre of the next zoom step.
    void setTouched(const QPointF& point) {
        m_touched = point;
        m_hasTouch = true;
    }
    bool touched() const { return m_hasTouch; }
    QPointF touchedPoint() const { return m_touched; }

    double offsetX() const { return m_offsetX; }
    double offsetY() const { return m_offsetY; }
    double zoomX() const { return m_zoomX; }
    double zoomY() const { return m_zoomY; }
    bool identity() const { return m_zoomX == 1.0 && m_zoomY == 1.0; }

  private:
    double m_offsetX = 0;
    double m_offsetY = 0;
    double m_zoomX = 1;
    double m_zoomY = 1;
    QPointF m_centre;
    QPointF m_touched;
    bool m_hasTouch = false;
};

#pragma once

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

// Qt's platform interface (exported by QtGui, header not installed): the offscreen platform's
// screen is 800 x 600 and only a platform report changes it.
class QWindowSystemInterface {
  public:
    static void handleScreenGeometryChange(QScreen* screen, const QRect& newGeometry,
                                           const QRect& newAvailableGeometry);
};

// Gives the primary screen another geometry while it lives, as a platform would report it.
class ScopedScreenGeometry {
  public:
    explicit ScopedScreenGeometry(const QRect& geometry)
        : m_screen(QGuiApplication::primaryScreen()), m_previous(m_screen->geometry()) {
        set(geometry);
    }
    ~ScopedScreenGeometry() { set(m_previous); }
    ScopedScreenGeometry(const ScopedScreenGeometry&) = delete;
    ScopedScreenGeometry& operator=(const ScopedScreenGeometry&) = delete;

  private:
    void set(const QRect& geometry) {
        QWindowSystemInterface::handleScreenGeometryChange(m_screen, geometry, geometry);
        QCoreApplication::processEvents();
    }
    QScreen* m_screen;
    QRect m_previous;
};

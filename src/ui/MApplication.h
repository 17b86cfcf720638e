#pragma once

#include <QApplication>

#include "app/TouchGate.h"

// The application object. Every touch passes its gate before normal dispatch: the touch that
// wakes a blanked screen reaches no widget.
class MApplication : public QApplication {
    Q_OBJECT
  public:
    MApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    TouchGate& touchGate() { return m_touchGate; }

    // Maps the screens' font family "SimHei" to an installed CJK font.
    static void InstallFontSubstitutes();

  private:
    TouchGate m_touchGate;
};

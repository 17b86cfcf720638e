#pragma once

#include <QDateTime>
#include <QWidget>
#include <functional>

class IoLampPanel;
class QPushButton;

// The clock and the last machine-cycle time, painted under each other.
class ClockAndCycle : public QWidget {
    Q_OBJECT
  public:
    explicit ClockAndCycle(QWidget* parent = nullptr);
    void setCycleTime(qint64 tenths);
    // The cycle text for a cycle time in tenths of a second (123 -> "周期12.3秒").
    static QString CycleText(qint64 tenths);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    qint64 m_cycle_tenths = 0;
};

// The dock along the bottom: IO lamps, clock and cycle time, resample and start/stop.
class BottomDock : public QWidget {
    Q_OBJECT
  public:
    BottomDock(IoLampPanel* lamps, QWidget* parent = nullptr);

    IoLampPanel* lamps() const { return m_lamps; }
    ClockAndCycle* clock() const { return m_clock; }
    QPushButton* resampleButton() const { return m_resample; }
    QPushButton* startStopButton() const { return m_startStop; }
    // Text, property "is_running" and colour of the start/stop button follow the run state.
    void setRunning(bool running);

  Q_SIGNALS:
    void startStopClicked();
    void resampleClicked();

  private:
    IoLampPanel* m_lamps;
    ClockAndCycle* m_clock;
    QPushButton* m_resample;
    QPushButton* m_startStop;
};

#pragma once

#include <QStackedWidget>
#include <QWidget>

class QToolButton;

// Page 0 of the menu column: the logo and the six menu buttons (icon above text).
class MainMenu : public QWidget {
    Q_OBJECT
  public:
    explicit MainMenu(QWidget* parent = nullptr);

  Q_SIGNALS:
    void systemParameters();
    // The logo opens the full-screen parameter page.
    void parameterPage();
    void areaSettings();
    void statistics();
    void temperatureChart();
    // 1 cavity, 0 product.
    void manualTrigger(int detect);
};

// The column of menu buttons right of the cameras, 100 pixels wide: the main menu, or the
// area-settings menu while regions are edited.
class MenuColumn : public QStackedWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 100;

    explicit MenuColumn(QWidget* parent = nullptr);
    MainMenu* mainMenu() const { return m_mainMenu; }
    // Page 1 (owned from now on); until one is set the page is empty.
    void setAreaMenu(QWidget* menu);

  private:
    MainMenu* m_mainMenu;
    QWidget* m_areaMenu;
};

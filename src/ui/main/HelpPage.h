#pragma once

#include <QPixmap>
#include <QVector>
#include <QWidget>

// The help pages: full-screen pictures from the help folder of the language, leafed through with
// four buttons. A folder without readable pictures leaves the page empty.
class HelpPage : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kMaxPages = 50;
    static constexpr int kAlarmPage = 6;

    // Loads the "*.png" of folder, sorted by name.
    explicit HelpPage(const QString& folder, QWidget* parent = nullptr);

    int pageCount() const { return m_pages.size(); }
    // The page shown (process-wide, as the area-settings help opens on it too).
    static int currentPage();
    static void setCurrentPage(int page);

  public Q_SLOTS:
    void SlotLast();
    void SlotNext();
    void SlotAlarm();
    void SlotReturn();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QVector<QPixmap> m_pages;
};

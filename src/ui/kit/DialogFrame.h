#pragma once

#include <QDialog>
#include <QPoint>

class QLabel;
class QPushButton;

// A frameless dialog with a title bar that drags it, a content area and a confirm button.
class DialogFrame : public QDialog {
    Q_OBJECT
  public:
    explicit DialogFrame(const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    // Put the dialog's own widgets here.
    QWidget* contentWidget() const { return m_content; }
    QPushButton* okButton() const { return m_ok; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* m_titleBar;
    QLabel* m_title;
    QWidget* m_content;
    QPushButton* m_ok;
    QPoint m_dragOffset;
    bool m_dragging = false;
};

#pragma once

#include <QCheckBox>

// A check box that remembers whether the user pressed it (as opposed to a programmatic change).
class CheckBox : public QCheckBox {
    Q_OBJECT
  public:
    explicit CheckBox(const QString& text, QWidget* parent = nullptr);

    bool userPressed() const { return m_userPressed; }
    void clearUserPressed() { m_userPressed = false; }

  protected:
    void mousePressEvent(QMouseEvent* event) override;

  private:
    bool m_userPressed = false;
};

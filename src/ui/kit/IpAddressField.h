#pragma once

#include <QWidget>

class TouchLineEdit;

// An IPv4 address in four parts of 0..255, each typed on the keypad. The dot key in parts 1 to 3
// sets the next part to "0" and moves on to it.
class IpAddressField : public QWidget {
    Q_OBJECT
  public:
    explicit IpAddressField(QWidget* parent = nullptr);

    QString text() const;
    // Takes "a.b.c.d"; missing parts read as empty.
    void setText(const QString& address);
    TouchLineEdit* part(int index) const { return m_parts[index]; }

  public slots:
    void SlotPressDot_0() { pressDot(0); }
    void SlotPressDot_1() { pressDot(1); }
    void SlotPressDot_2() { pressDot(2); }

  signals:
    void textchange(const QString& address);

  private:
    void pressDot(int part);

    TouchLineEdit* m_parts[4];
};

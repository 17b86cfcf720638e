#pragma once

#include <QDialog>
#include <functional>

class TouchLineEdit;

// The password box (750 x 550): the entry is typed on the numeric keypad and handed to the
// caller's check, which answers the login level it grants (0: no match). A match closes the box
// accepted; a mismatch clears the entry, shows "The password is wrong" and keeps the box open.
class PasswordBox : public QDialog {
    Q_OBJECT
  public:
    using Check = std::function<int(const QString& entry)>;

    explicit PasswordBox(Check check, QWidget* parent = nullptr);

    // Login level granted by the last check (0 until a match).
    int level() const { return m_level; }
    TouchLineEdit* entry() const { return m_entry; }

  public slots:
    void acceptDialog();
    void rejectDialog() { reject(); }

  private:
    Check m_check;
    TouchLineEdit* m_entry;
    int m_level = 0;
};

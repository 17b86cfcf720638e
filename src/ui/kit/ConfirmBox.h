#pragma once

#include <QDialog>

class QLabel;

// A modal question of a given size, centred on the screen. Type 2 offers confirm and cancel,
// type 1 a single centred confirm. exec() returns 1 on confirm.
class ConfirmBox : public QDialog {
    Q_OBJECT
  public:
    enum Type { SingleButton = 1, TwoButtons = 2 };

    ConfirmBox(int type, QWidget* parent = nullptr, int width = 600, int height = 420);

    void setText(const QString& text);
    QString text() const;

  public slots:
    void acceptDialog() { accept(); }
    void rejectDialog() { reject(); }

  private:
    QLabel* m_text;
};

#pragma once

#include <QComboBox>

// A white combo box with a 30-pixel drop-down; clicked() on every press.
class ComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit ComboBox(QWidget* parent = nullptr, int itemHeight = 40);

    void setItemHeight(int itemHeight);

  signals:
    void clicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
};

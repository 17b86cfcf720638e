#pragma once

#include <QDialog>

class QLabel;

// A modal message with one confirm button and a red close button; set the text, then exec().
class WarningBox : public QDialog {
    Q_OBJECT
  public:
    explicit WarningBox(QWidget* parent = nullptr, int width = 600, int height = 420);

    void setText(const QString& text);
    QString text() const;

  public slots:
    void acceptDialog() { accept(); }

  private:
    QLabel* m_text;
};

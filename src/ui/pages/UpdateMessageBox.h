#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>

class QProgressBar;
class QPushButton;

// The update dialogs' small frameless message: type 0 has no buttons (a progress bar and a
// cancel button may be added), type 1 one "Confirm" (accepts), type 2 "YES" (accepts) and "NO"
// (rejects). Placed at (x, y) of its parent each time it is shown.
class UpdateMessageBox : public QDialog {
    Q_OBJECT

  public:
    enum Type { NoButtons = 0, ConfirmOnly = 1, YesNo = 2 };

    UpdateMessageBox(int x, int y, QWidget* parent, int type);

    void setText(const QString& text);
    QString text() const { return m_text; }
    int type() const { return m_type; }

    // A progress bar and a cancel button in the lower half (type 0 only).
    void addProgress();
    void setProgress(qint64 received, qint64 total);
    QProgressBar* progressBar() const { return m_progress; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* yesButton() const { return m_yes; }
    QPushButton* noButton() const { return m_no; }

  signals:
    void cancelRequested();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    bool large() const { return width() > 500; }

    QPoint m_at;
    int m_type;
    QString m_text;
    QPushButton* m_yes = nullptr;  // "YES", or "Confirm" on type 1
    QPushButton* m_no = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
};

#pragma once

#include <QDialog>
#include <QPointer>
#include <QVector>

#include "ui/pages/UpdateMessageBox.h"
#include "update/UpdateSettings.h"
#include "update/VersionLibrary.h"

class QPushButton;

// The version library: the update server's versions in columns of seven per page, one column
// per first-level folder; a version button asks, downloads with progress and cancel, and says
// how it went. The listing is fetched without blocking, so the detection cycle keeps running.
class VersionDialog : public QDialog {
    Q_OBJECT

  public:
    explicit VersionDialog(const UpdateSettings& settings, QWidget* parent = nullptr);
    ~VersionDialog() override;

    VersionLibrary& library() { return m_library; }
    bool listingReady() const { return m_ready; }
    QPushButton* exitButton() const { return m_exit; }
    QVector<QPushButton*> versionButtons(int column) const { return m_columns.value(column); }
    QPushButton* previousPageButton(int column) const { return m_previous.value(column); }
    QPushButton* nextPageButton(int column) const { return m_next.value(column); }
    // The message box shown now (question, progress or result), if any.
    UpdateMessageBox* messageBox() const { return m_box; }

  signals:
    // The listing is in: connected false means the server could not be reached.
    void ready(bool connected);

  public slots:
    void slotToLastPage(int column);
    void slotToNextPage(int column);
    void acceptDialog() { accept(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void onListingReady(bool connected);
    void layOutPage(int column);
    void onVersionClicked(const QString& name);
    void onDownloadFinished(bool ok);
    void setButtonsEnabled(bool enabled);
    UpdateMessageBox* showBox(int type, const QString& text);

    VersionLibrary m_library;
    bool m_ready = false;
    QPushButton* m_exit;
    QVector<QVector<QPushButton*>> m_columns;
    QVector<QPushButton*> m_previous;
    QVector<QPushButton*> m_next;
    QPointer<UpdateMessageBox> m_box;
};

/*
 * Shows the versions held by m_library in paged columns and leads the operator through a download.
 * The constructor starts the fetch; onListingReady then builds the buttons and emits ready, on
 * which the owner decides whether to open the dialog. A version click passes through question,
 * progress and result boxes, all created by showBox and held one at a time in m_box. Handlers
 * compare their own box with m_box so that a replaced box has no effect. The version and exit
 * buttons stay disabled from the click until the question is declined or the result is confirmed.
 */
#include "ui/pages/VersionDialog.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTransform>
#include <algorithm>

#include "app/SharedPixmaps.h"
#include "app/TextCatalogue.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/PaintedText.h"
#include "ui/kit/ScreenCentre.h"
#include "ui/pages/UpdateMessageBox.h"

namespace {

constexpr int kMsgExit = 210;
constexpr int kMsgTitle = 615;  // "版本库"
constexpr int kMsgFailed = 840;
constexpr int kMsgStaged = 841;
constexpr int kMsgAskDownload = 842;
constexpr int kMsgDownloading = 843;
constexpr int kMsgPreviousPage = 845;
constexpr int kMsgNextPage = 846;
// Space kept free under the version rows for the page buttons (which stand 100 from the bottom).
constexpr int kPageButtonsGap = 110;

}  // namespace

VersionDialog::VersionDialog(const UpdateSettings& settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_library(settings) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const bool big = screen && screen->geometry().width() > 1024;
    setFixedSize(big ? QSize(1280, 960) : QSize(700, 500));
    setFont(QFont(QStringLiteral("SimHei"), big ? 30 : 16));
    m_exit = new ColorButton(UiText(kMsgExit), this);
    m_exit->setGeometry(width() - 155, 5, 150, 50);
    connect(m_exit, &QPushButton::clicked, this, &VersionDialog::acceptDialog);
    connect(&m_library, &VersionLibrary::listingReady, this, &VersionDialog::onListingReady);
    connect(&m_library, &VersionLibrary::downloadFinished, this,
            &VersionDialog::onDownloadFinished);
    kit::centreOnScreen(this);
    // Comes last so that the listing and download signals are already connected when the fetch
    // starts.
    m_library.fetch();
}

VersionDialog::~VersionDialog() = default;

void VersionDialog::onListingReady(bool connected) {
    m_ready = true;
    const VersionListing& listing = m_library.listing();
    for (int k = 0; k < listing.columns.size(); ++k) {
        QVector<QPushButton*> buttons;
        for (const QString& name : listing.columns[k].names) {
            auto* button = new ColorButton(name, this);
            // Stays hidden until layOutPage finds the button on the current page of its column.
            button->hide();
            // The name is captured by value, because the slot runs long after this loop has ended.
            connect(button, &QPushButton::clicked, this, [this, name] { onVersionClicked(name); });
            buttons += button;
        }
        // layOutPage reads m_columns, so the column must be stored before it is laid out.
        m_columns += buttons;
        layOutPage(k);
    }
    const int w = width();
    for (int i = 0; i < listing.folderTitles.size(); ++i) {
        auto* previous = new ColorButton(UiText(kMsgPreviousPage), this);
        // The page buttons are centred on the first and last quarter of each column's third. At
        // width 1280, column 0 has them at x = 56 and 270, and column 1 at 482 and 696.
        previous->setGeometry(w / 12 + i * (w / 3) - 50, height() - 100, 100, 50);
        connect(previous, &QPushButton::clicked, this, [this, i] { slotToLastPage(i); });
        auto* next = new ColorButton(UiText(kMsgNextPage), this);
        next->setGeometry(i * (w / 3) + w / 4 - 50, height() - 100, 100, 50);
        connect(next, &QPushButton::clicked, this, [this, i] { slotToNextPage(i); });
        previous->show();
        next->show();
        m_previous += previous;
        m_next += next;
    }
    update();
    // Emitted after all buttons exist, so a receiver that opens the dialog at once shows it
    // complete.
    emit ready(connected);
}

void VersionDialog::layOutPage(int column) {
    // value() gives an empty list for a column that does not exist, and nothing is then moved.
    const QVector<QPushButton*> buttons = m_columns.value(column);
    const int x = (width() / 3) * column + width() / 6 - 100;
    // Rows 80 pixels apart from y = 180 on the panel's dialog; the small one (500 high) closes
    // them up so that the seventh row stays above the page buttons.
    const int pitch = std::min(80, (height() - kPageButtonsGap - 180) / 7);
    const int rowHeight = std::min(50, pitch - 4);
    for (int id = 0; id < buttons.size(); ++id) {
        const int row = m_library.paging().rowOf(column, id);
        // A negative row means the button is not on the page shown now.
        if (row < 0) {
            buttons[id]->hide();
        } else {
            buttons[id]->setGeometry(x, 180 + pitch * row, 200, rowHeight);
            buttons[id]->show();
        }
    }
}

// Goes back one page; it does not jump to the final one.
void VersionDialog::slotToLastPage(int column) {
    m_library.paging().previousPage(column);
    layOutPage(column);
}

void VersionDialog::slotToNextPage(int column) {
    m_library.paging().nextPage(column);
    layOutPage(column);
}

// Replaces the current box with a new one that the caller must show. The old box is deleted later
// because this can run inside that box's own finished signal, as when the download question is
// accepted.
UpdateMessageBox* VersionDialog::showBox(int type, const QString& text) {
    if (m_box) {
        m_box->close();
        m_box->deleteLater();
    }
    // 375 and 185 are half of the large box's 750 by 370, which puts it at (265, 295) in the 1280
    // by 960 dialog.
    m_box = new UpdateMessageBox(width() / 2 - 375, height() / 2 - 185, this, type);
    m_box->setText(text);
    return m_box;
}

void VersionDialog::onVersionClicked(const QString& name) {
    setButtonsEnabled(false);
    UpdateMessageBox* ask = showBox(UpdateMessageBox::YesNo, UiText(kMsgAskDownload));
    connect(ask, &QDialog::finished, this, [this, ask, name](int result) {
        // Ignores a question that is no longer the current box, so that it cannot start a download
        // or enable the buttons.
        if (ask != m_box) {
            return;
        }
        if (result != QDialog::Accepted) {
            setButtonsEnabled(true);
            return;
        }
        UpdateMessageBox* progress = showBox(UpdateMessageBox::NoButtons, UiText(kMsgDownloading));
        progress->addProgress();
        // The box is the receiver, so this connection ends by itself when the box is deleted, and
        // a later download reports to its own box.
        connect(&m_library, &VersionLibrary::progress, progress, &UpdateMessageBox::setProgress);
        connect(progress, &UpdateMessageBox::cancelRequested, &m_library, &VersionLibrary::cancel);
        progress->show();
        // A download that cannot start is shown through the same result box as one that fails on
        // the way.
        if (!m_library.download(name)) {
            onDownloadFinished(false);
        }
    });
    ask->open();
}

void VersionDialog::onDownloadFinished(bool ok) {
    UpdateMessageBox* result =
        showBox(UpdateMessageBox::ConfirmOnly, UiText(ok ? kMsgStaged : kMsgFailed));
    connect(result, &QDialog::finished, this, [this, result](int code) {
        // Unless confirmed, the buttons stay disabled.
        if (result == m_box && code == QDialog::Accepted) {
            setButtonsEnabled(true);
        }
    });
    result->open();
}

// Covers the exit button and the version buttons of every column, including those hidden on other
// pages, so turning a page does not bring up an enabled one. The page buttons themselves are left
// alone.
void VersionDialog::setButtonsEnabled(bool enabled) {
    m_exit->setEnabled(enabled);
    for (const QVector<QPushButton*>& column : m_columns) {
        for (QPushButton* button : column) {
            button->setEnabled(enabled);
        }
    }
}

void VersionDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const SharedPixmaps& pixmaps = Pixmaps();
    painter.drawPixmap(rect(), pixmaps.background);
    painter.drawPixmap(QRect(0, 0, width(), 60), pixmaps.titleBar);
    painter.setPen(QColor(0, 255, 255));
    painter.setFont(QFont(QStringLiteral("SimHei"), 32));
    DrawPaintedText(painter, this, QRect(0, 0, width(), 60), Qt::AlignCenter, UiText(kMsgTitle));
    const QStringList& titles = m_library.listing().folderTitles;
    const QPixmap separator = pixmaps.separatorLine.transformed(QTransform().rotate(90));
    // Starts at 1 because the lines stand between columns: three titles at width 1280 give lines
    // at x = 426 and 852.
    for (int i = 1; i < titles.size(); ++i) {
        painter.drawPixmap(QRect(i * (width() / 3), 170, 10, height() - 260), separator);
    }
    painter.setPen(QColor(255, 255, 0));
    painter.setFont(font());
    for (int b = 0; b < titles.size(); ++b) {
        // Uses the same centre and width of 200 as the rows in layOutPage, so a change to one has
        // to be made in the other to keep titles above their buttons.
        DrawPaintedText(painter, this, QRect(width() / 6 + b * (width() / 3) - 100, 95, 200, 60),
                        Qt::AlignCenter, titles[b]);
    }
}

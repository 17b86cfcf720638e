/*
 * Carries out what the detection cycle asks of the screen: pages, warnings, mode display,
 * questions and logins. Pages are looked up by kind, and a kind without a page is tolerated, so
 * requests still finish on a screen that lacks it. Mode changes go through one method that updates
 * the label and then signals listeners. Questions block in a modal box when an operator is present
 * and are answered with a refusal when unattended.
 */
#include "ui/main/PageNavigator.h"

#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <QtDebug>

#include "app/DeploySettings.h"
#include "app/TouchGate.h"
#include "core/MonitorCore.h"
#include "detection/DetectionController.h"
#include "params/SystemParams.h"
#include "ui/kit/ConfirmBox.h"
#include "ui/kit/PasswordBox.h"
#include "ui/kit/WarningBox.h"
#include "ui/main/LoginCheck.h"

namespace {
// Screen modes of the cycle.
constexpr int kModeNgAlarm = 2;
constexpr int kModeAreaSettings = 3;
constexpr int kModeNormal = 0;
}  // namespace

// The host is also the QObject parent, so it deletes the navigator; the core and the touch target
// are held by reference and must outlive it.
PageNavigator::PageNavigator(MonitorCore& core, TouchTarget& touch, QWidget* host)
    : QObject(host), m_core(core), m_touch(touch), m_host(host) {}

void PageNavigator::registerPage(PageKind kind, QWidget* page) {
    m_pages[kind] = page;
}

// Returns null for a kind never registered; callers test for that instead of checking registration
// separately.
QWidget* PageNavigator::page(PageKind kind) const {
    const auto it = m_pages.find(kind);
    return it == m_pages.end() ? nullptr : it->second.data();
}

bool PageNavigator::isShown(PageKind kind) const {
    const QWidget* shown = page(kind);
    return shown && shown->isVisible();
}

void PageNavigator::showPage(PageKind kind) {
    if (QWidget* shown = page(kind)) {
        shown->show();
        shown->raise();
    }
}

void PageNavigator::hidePage(PageKind kind) {
    if (QWidget* shown = page(kind)) {
        shown->hide();
    }
}

void PageNavigator::setStatusWidgets(QLabel* warningBox, QLabel* modeLabel) {
    m_warningBox = warningBox;
    m_modeLabel = modeLabel;
}

void PageNavigator::ShowWarning(const QString& text) {
    // Before the status widgets are set, a warning can still reach the log.
    if (!m_warningBox) {
        qWarning().noquote() << "warning shown:" << QString(text).simplified();
        return;
    }
    // Compared before the text is replaced, so repeating a visible warning logs nothing more. The
    // same text shown three times gives one line; after HideWarning it is logged again.
    if (m_warningBox->text() != text || m_warningBox->isHidden()) {
        qWarning().noquote() << "warning shown:" << QString(text).simplified();
    }
    m_warningBox->setText(text);
    // The size must follow the new text first, as centring uses it: a 300 pixel box in a 1000
    // pixel host lands at x = 350.
    m_warningBox->adjustSize();
    m_warningBox->move((m_host->width() - m_warningBox->width()) / 2,
                       (m_host->height() - m_warningBox->height()) / 2);
    m_warningBox->show();
    m_warningBox->raise();
}

void PageNavigator::HideWarning() {
    if (m_warningBox) {
        m_warningBox->hide();
    }
}

void PageNavigator::ScreenModeChanged(int mode) {
    if (m_modeLabel) {
        switch (mode) {
            case kModeNgAlarm:
                m_modeLabel->setText(QStringLiteral("NG"));
                m_modeLabel->setStyleSheet(QStringLiteral("color: #ff4040;"));
                break;
            case kModeAreaSettings:
                m_modeLabel->setText(tr("区域设置"));
                m_modeLabel->setStyleSheet(QStringLiteral("color: #2687F2;"));
                break;
            // Any other mode, including normal, shows no text, so the colour left from before does
            // not matter.
            default:
                m_modeLabel->clear();
                break;
        }
    }
    // Sent even when there is no label, so listeners follow the mode regardless.
    emit screenModeChanged(mode);
    m_host->update();
}

void PageNavigator::ShowNgAlarm(int shownCamera) {
    m_shownCamera = shownCamera;
    ScreenModeChanged(kModeNgAlarm);
    // The NG alarm screen is the area page on the live image with the NG actions.
    if (m_areaOpener && page(PageKind::AreaPage)) {
        // The page is prepared for this camera before it is shown; true selects the alarm form,
        // while OpenAreaSettings passes false and -1.
        m_areaOpener(true, shownCamera);
        showPage(PageKind::AreaPage);
    }
    emit ngAlarmShown(shownCamera);
}

void PageNavigator::ReturnToNormal() {
    // -1 stands for no camera, here and in the signal below.
    m_shownCamera = -1;
    ScreenModeChanged(kModeNormal);
    if (m_areaOpener) {
        hidePage(PageKind::AreaPage);
    }
    emit ngAlarmShown(-1);
}

bool PageNavigator::LoginGate() {
    // Asks only when passwords are enabled and nobody is logged in; a nonzero level passes without
    // a box.
    if (m_core.params().password_enabled == 0 || m_core.userLevel() != 0) {
        return true;
    }
    return PasswordBox();
}

bool PageNavigator::PasswordBox() {
    // A modal box would wait forever with nobody there, so the login is refused before it opens.
    if (DeploySettings::Unattended()) {
        qInfo() << "password asked with nobody present: refused";
        return false;
    }
    // The entry is compared, never logged.
    ::PasswordBox box(
        [this](const QString& entry) { return LoginLevelFor(entry, m_core.params()); }, m_host);
    const bool accepted = box.exec() == QDialog::Accepted;
    // Stored before returning, so a caller that gets true already finds the new level in the core.
    m_core.setUserLevel(box.level());
    return accepted && box.level() != kLoginNone;
}

bool PageNavigator::Confirm(const QString& question) {
    if (DeploySettings::Unattended()) {
        qInfo().noquote() << "question asked with nobody present, answered no:"
                          << QString(question).simplified();
        return false;
    }
    ConfirmBox box(ConfirmBox::TwoButtons, m_host);
    box.setText(question);
    // Only a result of 1 counts as yes; every other way of closing the box is a no.
    return box.exec() == 1;
}

// Unlike ShowWarning, this blocks until the operator closes the box; unattended, the log line is
// all that remains.
void PageNavigator::Warn(const QString& text) {
    qWarning().noquote() << "warning:" << QString(text).simplified();
    if (!DeploySettings::Unattended()) {
        WarningBox box(m_host);
        box.setText(text);
        box.exec();
    }
}

void PageNavigator::OpenAreaSettings() {
    ScreenModeChanged(kModeAreaSettings);
    if (page(PageKind::AreaPage)) {
        if (m_areaOpener) {
            m_areaOpener(false, -1);
        }
        showPage(PageKind::AreaPage);
        return;
    }
    // Without an area page, entering it returns at once, as if the operator had left it without
    // changes; otherwise the cycle would wait for a page nobody can close.
    qInfo() << "area settings entered; no area page on this screen, leaving it again";
    // The zero timer runs once control is back in the event loop, so the cycle is not re-entered
    // from inside its own request. With this as context, the call is dropped if the navigator is
    // gone by then.
    QTimer::singleShot(0, this, [this] { leaveAreaSettings(); });
}

void PageNavigator::leaveAreaSettings() {
    hidePage(PageKind::AreaPage);
    // The cycle may not exist yet; hiding the page is then all there is to do.
    if (DetectionController* cycle = m_core.cycle()) {
        cycle->LeaveAreaSettings();
    }
}

void PageNavigator::RefreshReports() {
    emit reportsChanged();
    m_host->update();
}

void PageNavigator::Repaint() {
    m_host->update();
}

bool PageNavigator::ScreenOff() const {
    return m_touch.ScreenIsOff();
}

void PageNavigator::WakeScreen() {
    m_touch.WakeScreen();
}

void PageNavigator::RestartScreenOffTimer(int ms) {
    m_touch.RestartScreenOffTimer(ms);
}

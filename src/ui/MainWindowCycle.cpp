// The main window's side of the detection cycle: the warning box, the screen modes, the login
// gate and the questions the cycle asks.
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>
#include <QtDebug>

#include "app/DeploySettings.h"
#include "params/SystemParams.h"
#include "ui/MainWindow.h"

void MainWindow::ShowWarning(const QString& text) {
    if (m_warningBox->text() != text || m_warningBox->isHidden()) {
        qWarning().noquote() << "warning shown:" << QString(text).simplified();
    }
    m_warningBox->setText(text);
    m_warningBox->adjustSize();
    m_warningBox->move((width() - m_warningBox->width()) / 2,
                       (height() - m_warningBox->height()) / 2);
    m_warningBox->show();
    m_warningBox->raise();
}

void MainWindow::HideWarning() {
    m_warningBox->hide();
}

void MainWindow::ScreenModeChanged(int mode) {
    switch (mode) {
        case 2:
            m_modeLabel->setText(QStringLiteral("NG"));
            m_modeLabel->setStyleSheet(QStringLiteral("color: #ff4040;"));
            break;
        case 3:
            m_modeLabel->setText(tr("区域设置"));
            m_modeLabel->setStyleSheet(QStringLiteral("color: #2687F2;"));
            break;
        default:
            m_modeLabel->clear();
            break;
    }
    update();
}

void MainWindow::ShowNgAlarm(int shownCamera) {
    m_shownCamera = shownCamera;
    ScreenModeChanged(2);
}

void MainWindow::ReturnToNormal() {
    m_shownCamera = -1;
    ScreenModeChanged(0);
}

// No parameter dialog, area page or other dialog exists on this screen yet.
bool MainWindow::ParameterDialogShown() const {
    return false;
}
void MainWindow::HideParameterDialog() {}
bool MainWindow::AreaPageShown() const {
    return false;
}
bool MainWindow::OtherDialogShown() const {
    return false;
}
void MainWindow::HideHelp() {}

bool MainWindow::LoginGate() {
    if (g_params->password_enabled == 0 || m_userLevel != 0) {
        return true;
    }
    return PasswordBox();
}

bool MainWindow::PasswordBox() {
    if (DeploySettings::Unattended()) {
        qInfo() << "password asked with nobody present: refused";
        return false;
    }
    bool ok = false;
    const QString entered = QInputDialog::getText(this, tr("密码"), tr("请输入密码"),
                                                  QLineEdit::Password, QString(), &ok);
    if (!ok || !PasswordMatches(g_params->password, entered)) {
        return false;
    }
    m_userLevel = 1;
    return true;
}

bool MainWindow::Confirm(const QString& question) {
    if (DeploySettings::Unattended()) {
        qInfo().noquote() << "question asked with nobody present, answered no:"
                          << QString(question).simplified();
        return false;
    }
    return QMessageBox::question(this, QString(), question) == QMessageBox::Yes;
}

void MainWindow::Warn(const QString& text) {
    qWarning().noquote() << "warning:" << QString(text).simplified();
    if (!DeploySettings::Unattended()) {
        QMessageBox::warning(this, QString(), text);
    }
}

void MainWindow::OpenAreaSettings() {
    // Until the area-settings page exists, entering it returns at once, as if the operator had
    // left it without changes; otherwise the cycle would wait for a page nobody can close.
    qInfo() << "area settings entered; no area page on this screen, leaving it again";
    ScreenModeChanged(3);
    QTimer::singleShot(0, this, [this] {
        if (onAreaSettingsLeft) {
            onAreaSettingsLeft();
        }
    });
}

void MainWindow::RefreshReports() {
    update();
}

void MainWindow::Repaint() {
    update();
}

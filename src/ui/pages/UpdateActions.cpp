/*
 * Drives two ways of updating: copying a package from a removable disk and opening the version
 * dialog of the update server. The disk path runs from SlotUpdateApp through stageFromDisk to
 * m_stager, whose finished signal ends in onStaged. The server path creates a VersionDialog that
 * stays hidden until its ready signal, then opens either that dialog or a network warning. Both of
 * these end in versionEnded, which frees them and enables the button again.
 */
#include "ui/pages/UpdateActions.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QtDebug>

#include "app/TextCatalogue.h"
#include "ui/kit/ConfirmBox.h"
#include "ui/kit/WarningBox.h"
#include "ui/pages/VersionDialog.h"
#include "update/UpdateSettings.h"

namespace {

constexpr int kMsgNoDisk = 320;
constexpr int kMsgAskUpdate = 323;
constexpr int kMsgNetworkError = 844;
constexpr int kMsgChoosePackage = 847;
constexpr int kMsgCopyFailed = 848;

bool Ask(QWidget* parent, int message) {
    ConfirmBox box(ConfirmBox::TwoButtons, parent);
    box.setText(UiText(message));
    return box.exec() == QDialog::Accepted;
}

}  // namespace

UpdateActions::UpdateActions(QWidget* page, std::function<QString()> mountDisk,
                             std::function<void()> flushAll)
    : QObject(page),
      m_page(page),
      m_mountDisk(std::move(mountDisk)),
      m_flushAll(std::move(flushAll)),
      m_stager(UpdateSettings::FromDeploySettings().installDir) {
    // The stager keeps the install folder read here, whereas SlotToVersion reads the settings
    // afresh for each dialog.
    connect(&m_stager, &LocalPackageStager::finished, this, &UpdateActions::onStaged);
}

void UpdateActions::SlotUpdateApp() {
    QString mountPoint;
    // Tries to mount again after each confirmed question, so the operator can plug in a disk and
    // go on; declining ends the update. An unset m_mountDisk counts as no disk.
    while ((mountPoint = m_mountDisk ? m_mountDisk() : QString()).isEmpty()) {
        if (!Ask(m_page, kMsgNoDisk)) {
            return;
        }
    }
    if (m_choosePackage) {
        const QString chosen = m_choosePackage(mountPoint);
        if (!chosen.isEmpty()) {
            stageFromDisk(chosen);
        }
        return;
    }
    QFileDialog dialog(m_page, UiText(kMsgChoosePackage), mountPoint);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setViewMode(QFileDialog::List);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The bracket is a set of single characters, so names such as a.rar, a.tar and a.tar.gz match.
    // The real check of the ending comes later, in stageFromDisk.
    dialog.setNameFilter(QStringLiteral("*.[r,t]ar*"));
    dialog.setFont(QFont(QStringLiteral("SimHei"), 20));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        dialog.resize(screen->geometry().width() - 50, screen->geometry().height() - 100);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    stageFromDisk(dialog.selectedFiles().first());
}

void UpdateActions::stageFromDisk(const QString& path) {
    if (path.size() <= 2 || !Ask(m_page, kMsgAskUpdate)) {
        return;
    }
    const QString ending = UsbPackageEnding(QFileInfo(path).fileName());
    if (ending.isEmpty()) {
        qInfo().noquote() << "update: not a package, nothing copied:" << path;
        return;
    }
    // start() returns at once and the result arrives in onStaged. A refused start is logged
    // without a message box.
    if (!m_stager.start(path, ending)) {
        qWarning().noquote() << "update: a package is being copied already";
    }
}

void UpdateActions::onStaged(bool ok) {
    // Pending data is flushed whether the copy succeeded or failed.
    if (m_flushAll) {
        m_flushAll();
    }
    if (!ok) {
        auto* box = new WarningBox(m_page);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setText(UiText(kMsgCopyFailed));
        box->open();
    }
}

void UpdateActions::SlotToVersion() {
    // Both are QPointers that turn null when their object is deleted, so a second click does
    // nothing until the previous dialog and warning are really gone.
    if (m_dialog || m_warning) {
        return;
    }
    if (m_versionButton) {
        m_versionButton->setEnabled(false);
    }
    m_dialog = new VersionDialog(UpdateSettings::FromDeploySettings(), m_page);
    connect(m_dialog, &VersionDialog::ready, this, [this](bool connected) {
        if (connected) {
            connect(m_dialog, &QDialog::finished, this, &UpdateActions::versionEnded);
            m_dialog->open();
            return;
        }
        // The dialog was never opened here, so no finished signal will come from it. It is still
        // emitting ready, which is why it is deleted later and not at once.
        m_dialog->deleteLater();
        m_warning = new WarningBox(m_page);
        m_warning->setText(UiText(kMsgNetworkError));
        connect(m_warning, &QDialog::finished, this, &UpdateActions::versionEnded);
        m_warning->open();
    });
}

void UpdateActions::versionEnded() {
    // Runs inside the finished signal of one of these two objects, so both are released with
    // deleteLater.
    if (m_dialog) {
        m_dialog->deleteLater();
    }
    if (m_warning) {
        m_warning->deleteLater();
    }
    if (m_versionButton) {
        m_versionButton->setEnabled(true);
    }
}

/*
 * Lets the operator back up, restore and delete named parameter groups, export the installation to
 * a removable disk and stage a factory restore. The action slots share one path: ask for
 * confirmation, call the group store, and show the message from its outcome if it failed. The
 * current group is kept in the global g_currentGroupIndex as a position in the list, not as a
 * name, so it is meaningful only against the order ParameterGroups().names() returns. List changes
 * made by code block the list's signals, because SlotParaGroupChange() copies a selected name into
 * the name field.
 */
#include "ui/pages/ParameterGroupPanel.h"

#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QtDebug>

#include "app/DeploySettings.h"
#include "app/RemovableDisk.h"
#include "app/SystemCommands.h"
#include "app/TextCatalogue.h"
#include "app/WorkDirLayout.h"
#include "params/ParamStore.h"
#include "params/ParameterGroups.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/ComboBox.h"
#include "ui/kit/Keypads.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/TouchLineEdit.h"

namespace {

constexpr int kMsgGroup = 261;
constexpr int kMsgBackup = 182;
constexpr int kMsgRestore = 183;
constexpr int kMsgDelete = 184;
constexpr int kMsgExport = 326;
constexpr int kMsgFactory = 551;
constexpr int kMsgBackupQuestion = 283;
constexpr int kMsgOverwriteQuestion = 284;
constexpr int kMsgRestoreQuestion = 285;
constexpr int kMsgRestoreRecord = 1063;
constexpr int kMsgDeleteQuestion = 287;
constexpr int kMsgExportQuestion = 324;
constexpr int kMsgNoDisk = 320;
constexpr int kMsgExported = 147;

QString FactoryArchive() {
    return WorkDirLayout::current().path(QStringLiteral("paraGroup/default/20clearsh.tar.gz"));
}

}  // namespace

ParameterGroupPanel::ParameterGroupPanel(PageServices& services, QWidget* parent)
    : QWidget(parent),
      m_services(services),
      m_disk(std::make_unique<RemovableDisk>()),
      m_list(new ComboBox(this)),
      m_name(new TouchLineEdit(this)) {
    auto* layout = new QGridLayout(this);
    auto* title = new QLabel(UiText(kMsgGroup), this);
    title->setStyleSheet(kit::paramLabelStyle());
    m_list->setObjectName(QStringLiteral("GroupList"));
    m_list->setFixedSize(200, 50);
    m_name->setObjectName(QStringLiteral("GroupName"));
    m_name->setCharacterMode(true);
    m_name->setFixedSize(200, 50);
    layout->setColumnStretch(3, 1);
    layout->addWidget(title, 0, 0);
    layout->addWidget(m_list, 0, 1);
    layout->addWidget(m_name, 0, 2);
    struct Button {
        int message;
        void (ParameterGroupPanel::*slot)();
        const char* name;
    };
    int column = 0;
    for (const Button& b :
         {Button{kMsgBackup, &ParameterGroupPanel::SlotParaGroupBackup, "GroupBackup"},
          Button{kMsgRestore, &ParameterGroupPanel::SlotParaGroupRestore, "GroupRestore"},
          Button{kMsgDelete, &ParameterGroupPanel::SlotParaGroupDelete, "GroupDelete"},
          Button{kMsgExport, &ParameterGroupPanel::SlotExportData, "ExportData"},
          Button{kMsgFactory, &ParameterGroupPanel::SlotRestoreFactorySet, "FactoryRestore"}}) {
        auto* button = new ColorButton(UiText(b.message), this);
        button->setObjectName(QLatin1String(b.name));
        button->setFixedSize(200, 60);
        connect(button, &QPushButton::clicked, this, b.slot);
        // Row 0 holds the title, list and name field, so the buttons start at row 1, three to a
        // row: the fourth button (column 3) goes to row 1 + 3 / 3 = 2, column 0.
        layout->addWidget(button, 1 + column / 3, column % 3);
        ++column;
    }
    connect(m_list, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ParameterGroupPanel::SlotParaGroupChange);
    ParaGroupUpdateList();
}

ParameterGroupPanel::~ParameterGroupPanel() = default;

// The previous disk object is destroyed here. The new one must not be null, since SlotExportData()
// uses it without a check.
void ParameterGroupPanel::setDisk(std::unique_ptr<RemovableDisk> disk) {
    m_disk = std::move(disk);
}

void ParameterGroupPanel::ParaGroupUpdateList() {
    {
        const QSignalBlocker block(m_list);
        m_list->clear();
        const QStringList names = ParameterGroups().names();
        for (int i = 0; i < names.size(); ++i) {
            m_list->addItem(names[i], i);
        }
        // An index past the end, such as 3 with three groups, becomes -1, which selects nothing.
        // The global itself is not changed.
        m_list->setCurrentIndex(g_currentGroupIndex < names.size() ? g_currentGroupIndex : -1);
    }
    m_name->clear();
}

void ParameterGroupPanel::SlotParaGroupChange(int index) {
    // An index of -1 means the selection was cleared; the name field then keeps its text.
    if (index >= 0) {
        m_name->setText(m_list->itemText(index));
    }
}

// Selects a group without touching the name field. If the name is not in the list the selection is
// cleared, but the saved current group stays as it was.
void ParameterGroupPanel::selectGroup(const QString& name) {
    const int index = m_list->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    {
        const QSignalBlocker block(m_list);
        m_list->setCurrentIndex(index);
    }
    if (index >= 0) {
        g_currentGroupIndex = index;
        SaveCurrentGroupIndex();
    }
}

void ParameterGroupPanel::SlotParaGroupBackup() {
    const QString name = m_name->text();
    Keypads::instance().hideAll();
    // nameProblem() returns 0 for a usable name, otherwise the number of the message to show.
    if (const int problem = ParameterGroups::nameProblem(name)) {
        m_services.message(problem);
        return;
    }
    if (!m_services.question(kMsgBackupQuestion)) {
        return;
    }
    // Runs before the copy is made, so that edits still open on the pages are saved first. It also
    // runs before the overwrite question, so a refusal there cancels the backup but not the save.
    if (m_store) {
        m_store();
    }
    ParameterGroups groups;
    // Asked before backup(), because afterwards the name would exist in either case and a new
    // group could not be told from an overwritten one.
    const bool existed = groups.exists(name);
    if (existed && !m_services.question(kMsgOverwriteQuestion)) {
        return;
    }
    const ParameterGroups::Outcome outcome =
        groups.backup(name, m_services.cameraCount, m_services.detectionCount);
    if (!outcome.ok) {
        qWarning() << "Parameter group backup failed:" << outcome.detail;
        m_services.message(outcome.message);
        return;
    }
    if (!existed) {
        // ParaGroupUpdateList() empties the name field, so the typed name is put back after the
        // rebuild.
        const QString keep = m_name->text();
        ParaGroupUpdateList();
        m_name->setText(keep);
    }
    selectGroup(name);
}

// Takes the group from the list selection, not from the name field; with nothing selected the text
// is empty and nothing happens.
void ParameterGroupPanel::SlotParaGroupRestore() {
    const QString name = m_list->currentText();
    if (name.isEmpty() || !m_services.question(kMsgRestoreQuestion)) {
        return;
    }
    g_currentGroupIndex = m_list->currentIndex();
    SaveCurrentGroupIndex();
    const ParameterGroups::Outcome outcome =
        ParameterGroups().restore(name, m_services.cameraCount, m_services.detectionCount);
    if (!outcome.ok) {
        qWarning() << "Parameter group restore failed:" << outcome.detail;
        m_services.message(outcome.message);
        return;
    }
    m_services.writeRecord(UiText(kMsgRestoreRecord).arg(name));
    // The order matters: the record is written first, then flushed, because Reboot() follows at
    // once. A failed restore returns above and reaches none of these steps.
    m_services.flushAll();
    SystemCommands::Reboot();
}

void ParameterGroupPanel::SlotParaGroupDelete() {
    const QString name = m_list->currentText();
    if (name.isEmpty() || !m_services.question(kMsgDeleteQuestion)) {
        return;
    }
    const ParameterGroups::Outcome outcome = ParameterGroups().remove(name);
    if (!outcome.ok) {
        qWarning() << "Parameter group delete failed:" << outcome.detail;
        m_services.message(outcome.message);
        return;
    }
    // Removing the selected item moves the selection to another group, whose name would otherwise
    // be copied into the name field.
    const QSignalBlocker block(m_list);
    m_list->removeItem(m_list->currentIndex());
}

void ParameterGroupPanel::SlotExportData() {
    if (!m_services.question(kMsgExportQuestion)) {
        return;
    }
    QString disk = m_disk->mount();
    // Tries to mount again each time the operator confirms, so a disk can be plugged in between
    // attempts. Answering no is the only way out without a disk.
    while (disk.isEmpty()) {
        if (!m_services.question(kMsgNoDisk)) {
            return;
        }
        disk = m_disk->mount();
    }
    const QString installation = m_services.installationDir.isEmpty()
                                     ? WorkDirLayout::current().root()
                                     : m_services.installationDir;
    const ParameterGroups::Outcome outcome =
        ExportInstallation(installation, disk, QDateTime::currentDateTime(), m_services.cameraCount,
                           m_services.detectionCount);
    // Runs after a failed export too, and before the message appears, so the disk is not left
    // mounted while the operator reads it.
    m_disk->syncAndUnmount();
    if (!outcome.ok) {
        qWarning() << "Export failed:" << outcome.detail;
    }
    m_services.message(outcome.ok ? kMsgExported : outcome.message);
}

void ParameterGroupPanel::SlotRestoreFactorySet() {
    if (!m_services.questionText(UiText(kMsgFactory) + QLatin1Char('?'))) {
        return;
    }
    const QString staged =
        DeploySettings::Value(QLatin1String(kFactoryStageKey), QLatin1String(kFactoryStageDefault))
            .toString();
    // Only stages the archive; unlike a group restore, this slot does not reboot, and success
    // shows no message.
    const ParameterGroups::Outcome outcome = StageFactoryRestore(FactoryArchive(), staged);
    if (!outcome.ok) {
        qWarning() << "Factory restore not staged:" << outcome.detail;
        m_services.message(outcome.message);
    }
}

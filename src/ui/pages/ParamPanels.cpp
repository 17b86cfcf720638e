/*
 * Builds the system page and the input and output page, each a ParameterForm with a row of buttons
 * below it. The system page asks before each of its actions; a language change and a shut down
 * then store the parameters, write out pending data and end in a restart or power off. It does not
 * know how to save: the owner passes that in through setStoreParameters(), before the user can
 * reach these actions. The input and output page only emits signals and leaves opening the other
 * pages to its owner.
 */
#include "ui/pages/ParamPanels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/AppGlobals.h"
#include "app/SystemCommands.h"
#include "app/TextCatalogue.h"
#include "params/ParameterEditSession.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/ComboBox.h"
#include "ui/kit/KitStyle.h"
#include "ui/pages/ParameterForm.h"

namespace {

constexpr int kMsgLanguageNames = 317;
constexpr int kMsgLanguageQuestion = 318;
constexpr int kMsgLanguageRecord = 319;
constexpr int kMsgResetCount = 172;
constexpr int kMsgResetQuestion = 616;
constexpr int kMsgCountCleared = 255;
constexpr int kMsgShutDown = 209;
constexpr int kMsgShutDownQuestion = 291;
constexpr int kMsgShutDownRecord = 292;
constexpr int kMsgRestartQuestion = 293;
constexpr int kMsgIoNames = 921;
constexpr int kMsgMultiDetectionIo = 499;

ColorButton* Button(int message, const char* name, QWidget* parent) {
    auto* button = new ColorButton(UiText(message), parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(260, 80);
    return button;
}

}  // namespace

// Builds the widgets without filling them; the owner calls load() afterwards to show the values of
// the session.
SystemParamPanel::SystemParamPanel(PageServices& services, bool hideFactoryFields, QWidget* parent)
    : QWidget(parent),
      m_services(services),
      m_form(new ParameterForm(ParamPage::System, *services.session, this)),
      m_language(new ComboBox(this)) {
    m_form->setFactoryRule(hideFactoryFields);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_form, 1);
    auto* row = new QHBoxLayout;
    m_language->setObjectName(QStringLiteral("Language"));
    m_language->setMinimumSize(220, 60);
    // The name is looked up separately for each language instead of in the current one. Item
    // positions equal language numbers, which SlotChangeLan() relies on when it takes the position
    // as the new language.
    for (int language = 0; language < kCatalogueLanguages; ++language) {
        m_language->addItem(CatalogueText(kMsgLanguageNames, language), language);
    }
    connect(m_language, QOverload<int>::of(&QComboBox::activated), this,
            &SystemParamPanel::SlotChangeLan);
    row->addWidget(m_language);
    auto* reset = Button(kMsgResetCount, "ResetCount", this);
    auto* shutDown = Button(kMsgShutDown, "ShutDown", this);
    connect(reset, &QPushButton::clicked, this, &SystemParamPanel::ResetTotal);
    connect(shutDown, &QPushButton::clicked, this, &SystemParamPanel::SlotShutDown);
    row->addWidget(reset);
    row->addWidget(shutDown);
    row->addStretch(1);
    layout->addLayout(row);
}

void SystemParamPanel::load() {
    m_form->load();
    const QSignalBlocker block(m_language);
    m_language->setCurrentIndex(EffectiveLanguage(g_languageIndex));
}

// A language takes effect through the restart that follows it.
void SystemParamPanel::SlotChangeLan(int index) {
    // activated is also emitted when the item already shown is picked again, so choosing the
    // current language ends here without a question or a restart.
    if (index == g_languageIndex || index < 0 || index >= kCatalogueLanguages) {
        return;
    }
    if (!m_services.question(kMsgLanguageQuestion)) {
        const QSignalBlocker block(m_language);
        // The combo box already shows the refused choice, so it is put back to the language in
        // use.
        m_language->setCurrentIndex(EffectiveLanguage(g_languageIndex));
        return;
    }
    // Recorded in the language the records are read in from now on.
    g_languageIndex = index;
    m_services.writeRecord(UiText(kMsgLanguageRecord));
    // The index must be in the edit copy before m_store() runs, and flushAll() must come before
    // the reboot, which ends the program.
    m_services.session->edit().language_index = index;
    if (m_store) {
        m_store();
    }
    m_services.flushAll();
    SystemCommands::Reboot();
}

void SystemParamPanel::ResetTotal() {
    // On no, neither the counters nor the operation records change.
    if (!m_services.question(kMsgResetQuestion)) {
        return;
    }
    if (m_services.resetCounters) {
        m_services.resetCounters();
    }
    m_services.writeRecord(UiText(kMsgCountCleared));
}

// Asks twice: the first question decides whether to go on at all, the second only between restart
// on yes and power off otherwise. By the second one the parameters are stored and the record is
// written, so it no longer cancels anything.
void SystemParamPanel::SlotShutDown() {
    if (!m_services.question(kMsgShutDownQuestion)) {
        return;
    }
    if (m_store) {
        m_store();
    }
    // Recorded before flushAll(), so that the entry is part of what the window writes out before
    // the machine goes down.
    m_services.writeRecord(UiText(kMsgShutDownRecord));
    m_services.flushAll();
    if (m_services.question(kMsgRestartQuestion)) {
        SystemCommands::Reboot();
    } else {
        SystemCommands::PowerOff();
    }
}

IoParamPanel::IoParamPanel(PageServices& services, bool hideFactoryFields, QWidget* parent)
    : QWidget(parent), m_form(new ParameterForm(ParamPage::InputOutput, *services.session, this)) {
    m_form->setFactoryRule(hideFactoryFields);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_form, 1);
    auto* row = new QHBoxLayout;
    auto* names = Button(kMsgIoNames, "OpenIoNames", this);
    auto* multi = Button(kMsgMultiDetectionIo, "OpenMultiDetectionIo", this);
    // Replaces the 260 by 80 size set in Button() with a wider one.
    multi->setFixedSize(400, 80);
    // The clicks are passed on as signals of this panel, because the pages they open belong to the
    // dialog around it.
    connect(names, &QPushButton::clicked, this, &IoParamPanel::ioNamesRequested);
    connect(multi, &QPushButton::clicked, this, &IoParamPanel::multiDetectionRequested);
    row->addWidget(names);
    row->addWidget(multi);
    row->addStretch(1);
    layout->addLayout(row);
}

void IoParamPanel::load() {
    m_form->load();
}

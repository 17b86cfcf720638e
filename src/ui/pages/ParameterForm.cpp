/*
 * Builds the widgets of one parameter page from its field descriptors and keeps them in step with
 * the session's edit copy. The constructor makes a widget for each field it shows, places it in
 * one of three grids and ends with load(). Edits then run from a widget's signal through store()
 * into the session, while load() carries values the other way with signals blocked, so that
 * showing a value is not taken for an edit. The setters record the camera, thermal and display
 * rules first, then relabel, reload or recompute visibility from them. The session is held by
 * reference and must outlive the form.
 */
#include "ui/pages/ParameterForm.h"

#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/TextCatalogue.h"
#include "params/ParameterEditSession.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/ComboBox.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/NumberField.h"
#include "ui/kit/ParamField.h"

namespace {

constexpr int kMsgSeconds = 540;
constexpr int kMsgFilterSize = 22;
constexpr int kMsgArea = 24;
constexpr int kMsgSameParameters = 177;
constexpr int kMsgSameForAllMoulds = 514;
constexpr int kNumberColumns = 2;
constexpr int kCheckColumns = 3;
constexpr int kChoiceColumns = 3;
constexpr int kMsgEnablePassword = 170;

QString LabelOf(const ParameterField& field) {
    QString text = UiText(field.label);
    if (field.kind == FieldKind::Tenths) {
        text += QStringLiteral(" (%1)").arg(UiText(kMsgSeconds));
    }
    return text;
}

}  // namespace

ParameterForm::ParameterForm(ParamPage page, ParameterEditSession& session, QWidget* parent)
    : QWidget(parent), m_page(page), m_session(session) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(18);
    auto* numbers = new QGridLayout;
    auto* choices = new QGridLayout;
    auto* checks = new QGridLayout;
    numbers->setHorizontalSpacing(40);
    choices->setHorizontalSpacing(40);
    checks->setHorizontalSpacing(20);
    int numberCount = 0;
    int choiceCount = 0;
    int checkCount = 0;
    for (const ParameterField* field : FieldsOfPage(page)) {
        if (page == ParamPage::Advanced && field->label == kMsgEnablePassword) {
            continue;  // shown on the system page; listed here for the change record's order
        }
        QWidget* widget = makeWidget(*field);
        // The descriptor's address is kept here and in the signal handlers, so the table behind
        // FieldsOfPage() must outlive the form. widgetOf() also compares addresses, so a copy of a
        // descriptor is not found.
        m_entries.push_back({field, widget});
        switch (field->kind) {
            case FieldKind::Number:
            case FieldKind::Tenths:
                // Fills row by row: with two columns, the fourth number field (count 3) lands in
                // row 3 / 2 = 1, column 3 % 2 = 1. Skipped fields do not advance the count, so
                // they leave no gap.
                numbers->addWidget(widget, numberCount / kNumberColumns,
                                   numberCount % kNumberColumns);
                ++numberCount;
                break;
            case FieldKind::Choice:
                choices->addWidget(widget, choiceCount / kChoiceColumns,
                                   choiceCount % kChoiceColumns);
                ++choiceCount;
                break;
            default:
                checks->addWidget(widget, checkCount / kCheckColumns, checkCount % kCheckColumns);
                ++checkCount;
        }
    }
    layout->addLayout(numbers);
    layout->addLayout(choices);
    layout->addLayout(checks);
    layout->addStretch(1);
    load();
}

QString ParameterForm::objectNameOf(const ParameterField& field) {
    if (field.cameraArray) {
        return QStringLiteral("camera/%1").arg(field.label);
    }
    return QStringLiteral("%1/%2").arg(QLatin1String(field.key)).arg(field.position);
}

QWidget* ParameterForm::widgetOf(const ParameterField& field) const {
    for (const Entry& entry : m_entries) {
        if (entry.field == &field) {
            return entry.widget;
        }
    }
    return nullptr;
}

QWidget* ParameterForm::makeWidget(const ParameterField& field) {
    QWidget* widget = nullptr;
    switch (field.kind) {
        case FieldKind::Number:
        case FieldKind::Tenths: {
            auto* param = new ParamField(LabelOf(field), field.minimum, field.maximum, this);
            if (field.kind == FieldKind::Tenths) {
                // The form does no conversion for tenths: bounds, load() and store() all pass the
                // same whole number, and only the field's display is told to divide by 10.
                param->numberField()->setDisplay(NumberField::Divided, 10);
            }
            param->setMinimumHeight(50);
            connect(param, &ParamField::valueChanged, this,
                    [this, &field](int value) { store(field, value); });
            widget = param;
            break;
        }
        case FieldKind::Choice: {
            auto* box = new QWidget(this);
            auto* row = new QHBoxLayout(box);
            row->setContentsMargins(0, 0, 0, 0);
            auto* label = new QLabel(UiText(field.label), box);
            label->setStyleSheet(kit::paramLabelStyle());
            auto* combo = new ComboBox(box);
            combo->setObjectName(QStringLiteral("combo"));
            combo->setFixedSize(220, 44);
            if (field.choices.empty()) {
                // The IO port: "  COM1" ... by the range.
                for (int i = field.minimum; i <= field.maximum; ++i) {
                    // The shown number is one above the stored one: a minimum of 0 gives COM1 as
                    // the first item, and choosing it stores 0.
                    combo->addItem(QStringLiteral("  COM%1").arg(i + 1));
                }
            } else {
                for (int message : field.choices) {
                    combo->addItem(UiText(message));
                }
            }
            row->addWidget(label, 1);
            row->addWidget(combo);
            // Connected only after the items are in, because QComboBox selects the first item by
            // itself when it is filled and that would be stored as an edit. The stored value is
            // the index plus the field's minimum; load() subtracts it again.
            connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                    [this, &field](int index) { store(field, field.minimum + index); });
            // The entry is the box, not the combo, so hiding it takes the label along. load() has
            // to look the combo up as a child.
            widget = box;
            break;
        }
        default: {
            auto* check = new CheckBox(UiText(field.label), this);
            check->setMinimumHeight(40);
            connect(check, &QCheckBox::toggled, this,
                    [this, &field](bool on) { store(field, on ? 1 : 0); });
            widget = check;
        }
    }
    widget->setObjectName(objectNameOf(field));
    return widget;
}

// Writes the edit, then emits the value read back from the session rather than the one passed in,
// so listeners get what the edit copy really holds.
void ParameterForm::store(const ParameterField& field, int value) {
    m_session.setValue(field, value, m_camera);
    emit edited(&field, m_session.value(field, m_camera));
    // Switches that show or hide other fields.
    if (field.label == 200 || field.label == 254) {
        // Has to follow setValue(), since visibility is worked out from the edit copy and not from
        // the widgets.
        refreshVisibility();
    }
}

void ParameterForm::setFactoryRule(bool hideFactoryFields) {
    m_hideFactory = hideFactoryFields;
    // The thermal labels depend on m_hideFactory as well, so they are applied again with the
    // unchanged thermal flag.
    setThermal(m_thermal);
    refreshVisibility();
}

void ParameterForm::setSimpleMode(bool simple) {
    m_simple = simple;
    refreshVisibility();
}

// Works in both directions: when the thermal rule no longer applies, the ordinary label and
// maximum are put back. Fields without a thermal label, check boxes and combo boxes are left
// alone.
void ParameterForm::setThermal(bool thermal) {
    m_thermal = thermal;
    const bool relabel = thermal && !m_hideFactory;
    for (const Entry& entry : m_entries) {
        const ParameterField& field = *entry.field;
        auto* param = qobject_cast<ParamField*>(entry.widget);
        if (!param || !field.thermalLabel) {
            continue;
        }
        param->ChangeLabelP(relabel ? UiText(field.thermalLabel) : LabelOf(field));
        // A new bound is no edit: the edit copy changes only when the operator types.
        const QSignalBlocker blockWidget(param);
        const QSignalBlocker blockField(param->numberField());
        // A thermalMaximum of 0 means the field has no bound of its own: with a maximum of 100, a
        // thermalMaximum of 0 keeps 100 and one of 250 gives 250.
        const int maximum = relabel && field.thermalMaximum ? field.thermalMaximum : field.maximum;
        param->numberField()->setRange(field.minimum, maximum);
    }
}

void ParameterForm::setCamera(int camera) {
    m_camera = camera;
    load();
}

void ParameterForm::load() {
    const SystemParams& edit = m_session.edit();
    for (const Entry& entry : m_entries) {
        const ParameterField& field = *entry.field;
        const int value = m_session.value(field, m_camera);
        const QSignalBlocker blockWidget(entry.widget);
        if (auto* param = qobject_cast<ParamField*>(entry.widget)) {
            const QSignalBlocker blockField(param->numberField());
            param->setValue(value);
        } else if (auto* check = qobject_cast<QCheckBox*>(entry.widget)) {
            // A motion check is ticked only by the exact value kMotionCorrectionOn; other check
            // boxes are ticked by anything but 0.
            check->setChecked(field.kind == FieldKind::MotionCheck ? value == kMotionCorrectionOn
                                                                   : value != 0);
            if (field.label == kMsgSameParameters) {
                check->setText(UiText(edit.running_machine_type == kMachineStandard
                                          ? kMsgSameParameters
                                          : kMsgSameForAllMoulds));
            }
        } else if (auto* combo = entry.widget->findChild<QComboBox*>()) {
            // Blocking the box does not block its children, so the combo needs a blocker of its
            // own or setCurrentIndex() would call store().
            const QSignalBlocker blockCombo(combo);
            // With a minimum of 1, a value of 3 selects index 2. A value below the minimum gives a
            // negative index, which leaves the combo with no selection.
            combo->setCurrentIndex(value - field.minimum);
        }
    }
    refreshVisibility();
}

void ParameterForm::refreshVisibility() {
    const SystemParams& edit = m_session.edit();
    for (const Entry& entry : m_entries) {
        const ParameterField& field = *entry.field;
        // With the factory rule on, a factory field needs both normal display and the
        // show_factory_parameters flag, and a dialog-only field stays hidden whatever the flags
        // say. With the rule off, neither test hides anything.
        bool shown =
            !(m_hideFactory && field.factoryOnly && (m_simple || !edit.show_factory_parameters)) &&
            !(m_hideFactory && field.dialogOnly);
        if (m_page == ParamPage::System &&
            (field.label == kMsgFilterSize || field.label == kMsgArea)) {
            // Replaces the result above instead of adding to it: on the system page these two
            // fields follow this flag alone, in the dialog too.
            shown = !edit.show_all_algorithm_parameters;
        }
        entry.widget->setVisible(shown);
    }
}

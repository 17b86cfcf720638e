/*
 * Pairs a label with a compact NumberField and passes the field's value and signals through. The
 * number field alone holds the value and checks its range.
 */
#include "ui/kit/ParamField.h"

#include <QHBoxLayout>
#include <QLabel>

#include "ui/kit/KitStyle.h"
#include "ui/kit/NumberField.h"

ParamField::ParamField(const QString& label, int minimum, int maximum, QWidget* parent)
    : ParamField(label, new NumberField(QString(), minimum, maximum), parent) {}

// Takes over a field created without a parent, which lets a subclass supply its own kind of field.
// setCompact() hides that field's own label and step buttons.
ParamField::ParamField(const QString& label, NumberField* field, QWidget* parent)
    : QWidget(parent), m_label(new QLabel(label, this)), m_field(field) {
    m_field->setParent(this);
    m_field->setCompact(true);
    m_label->setStyleSheet(kit::paramLabelStyle());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(m_label);
    layout->addWidget(m_field, 1);
    connect(m_field, &NumberField::valueChanged, this, &ParamField::valueChanged);
    connect(m_field, &NumberField::focusLost, this, &ParamField::focusOut);
}

int ParamField::value() const {
    return m_field->value();
}

// The field clamps the value and emits valueChanged on every call, even for an unchanged value.
void ParamField::setValue(int value) {
    m_field->setValue(value);
}

void ParamField::ChangeLabelP(const QString& text) {
    m_label->setText(text);
}

TemperatureParamField::TemperatureParamField(const QString& label, int minimum_tenths,
                                             int maximum_tenths, QWidget* parent)
    : ParamField(label, new TemperatureField(QString(), minimum_tenths, maximum_tenths), parent) {}

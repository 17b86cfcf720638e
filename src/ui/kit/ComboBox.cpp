#include "ui/kit/ComboBox.h"

#include <QListView>

#include "ui/kit/KitStyle.h"

ComboBox::ComboBox(QWidget* parent, int itemHeight) : QComboBox(parent) {
    // A plain list view, so the item style sheet applies to the drop-down list.
    setView(new QListView(this));
    setItemHeight(itemHeight);
}

void ComboBox::setItemHeight(int itemHeight) {
    setStyleSheet(kit::comboBoxStyle(itemHeight));
}

void ComboBox::mousePressEvent(QMouseEvent* event) {
    emit clicked();
    QComboBox::mousePressEvent(event);
}

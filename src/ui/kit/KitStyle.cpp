/*
 * Fills fixed Qt style sheet templates with the theme's colour constants and returns the finished
 * strings. The functions keep no state and build a new string on each call, so a widget keeps the
 * look it was given until its style sheet is set again.
 */
#include "ui/kit/KitStyle.h"

namespace kit {

// Any kind other than Red gets the primary blue. The pressed colour is fixed at rgba(38, 135, 242,
// 0.5), which is #2687F2 at half strength, so a red button also turns blue while it is held.
QString colorButtonStyle(ButtonKind kind) {
    return QStringLiteral(
               "QPushButton{background-color: %1;border-radius: 4px;opacity:1;font-size: "
               "18px;color: white}QPushButton:pressed{background-color: rgba(38, 135, 242, "
               "0.5);color: white;}")
        .arg(QLatin1String(kind == ButtonKind::Red ? kAlternative : kPrimary));
}

// Unchecked is red and checked is blue. The second colour shows only on a button that was made
// checkable.
QString toggleButtonStyle() {
    return QStringLiteral(
               "QPushButton{background-color: %1;border-radius: 4px;font-size: 18px;color: "
               "white}QPushButton:checked{background-color: %2;}")
        .arg(QLatin1String(kAlternative), QLatin1String(kPrimary));
}

QString lineEditStyle() {
    return QStringLiteral(
        "QLineEdit{background-color: white;color: black;border-radius: 4px;font-family: "
        "SimHei;font-size: 18px;}");
}

QString dialogStyle() {
    return QStringLiteral(
               "QDialog{background-color: %1;border: 1px solid %2;}"
               "QLabel{color: white;font-family: SimHei;font-size: 22px;background: "
               "transparent;}")
        .arg(QLatin1String(kDialogBackground), QLatin1String(kBorder));
}

// These are bare declarations without a selector, so they style whichever widget they are set on.
QString paramLabelStyle() {
    return QStringLiteral(
        "color: #2687F2;font-family: SimHei;font-size: 18px;background-color: transparent");
}

// Hovered and selected rows repeat the normal row colours, so the open list shows no highlight.
QString comboBoxStyle(int itemHeight) {
    return QStringLiteral(
               "QComboBox{background-color: white;color: black;border-radius: 4px;font-size: "
               "18px;padding-left: 6px;}"
               "QComboBox::drop-down{width: 30px;border: none;}"
               "QComboBox::down-arrow{image: url(:/down-arrow.png);width: 15px;height: 12px;}"
               "QComboBox QAbstractItemView{background-color: white;color: black;outline: 0;}"
               "QComboBox QAbstractItemView::item{min-height: %1px;color: black;}"
               "QComboBox QAbstractItemView::item:hover,QComboBox "
               "QAbstractItemView::item:selected{background-color: white;color: black;}")
        .arg(itemHeight);
}

}  // namespace kit

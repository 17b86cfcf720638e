/*
 * Lays out a row of checkable buttons, one per camera and a last one for all cameras. The
 * QButtonGroup is exclusive by default, so checking one releases the other, and its clicks leave
 * as cameraChosen with -1 standing for all.
 */
#include "ui/kit/CameraButtonGroup.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

#include "app/TextCatalogue.h"

namespace {

constexpr int kMsgCameraN = 651;
constexpr int kMsgAllCameras = 652;

}  // namespace

CameraButtonGroup::CameraButtonGroup(int cameraCount, QWidget* parent)
    : QWidget(parent), m_cameraCount(cameraCount), m_group(new QButtonGroup(this)) {
    setObjectName(QStringLiteral("_pBtnGroup"));
    m_group->setObjectName(QStringLiteral("btnGroup"));
    setStyleSheet(QStringLiteral(
        "QPushButton{background-color: #2687F2;color: white;border-radius: 4px;font-size: "
        "16px;padding: 4px 10px;}"
        "QPushButton:checked{background-color: #FFC107;color: #2687F2;}"
        "QPushButton:disabled{background-color: #444444;}"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The loop includes cameraCount itself: with three cameras, ids 0 to 2 are labelled 1 to 3 and
    // id 3 is "all".
    for (int id = 0; id <= cameraCount; ++id) {
        const QString text =
            id < cameraCount ? UiText(kMsgCameraN).arg(id + 1) : UiText(kMsgAllCameras);
        auto* button = new QPushButton(text, this);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setMinimumHeight(40);
        m_group->addButton(button, id);
        layout->addWidget(button);
    }
    connect(m_group, &QButtonGroup::idClicked, this,
            [this](int id) { emit cameraChosen(id >= m_cameraCount ? -1 : id); });
}

// Takes the group's id, so "all" is cameraCount here, not the -1 of the signal; an unknown id
// gives null.
QAbstractButton* CameraButtonGroup::button(int id) const {
    return m_group->button(id);
}

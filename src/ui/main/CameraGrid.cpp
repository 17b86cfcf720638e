/*
 * Arranges one panel per camera in a vertical splitter of horizontal rows and switches between all
 * cameras and a single one. RowSizes() decides the rows, and the constructor fills them in station
 * order. A layout request from any panel comes to slotChangeCameraLayout(), which shows or hides
 * panels and rows and then announces the current camera.
 */
#include "ui/main/CameraGrid.h"

#include <QSplitter>
#include <QVBoxLayout>
#include <cmath>

#include "camera/CameraStation.h"
#include "ui/main/CameraPanel.h"

QVector<int> CameraGrid::RowSizes(int cameraCount) {
    if (cameraCount <= 0) {
        return {};
    }
    // Up to 3 cameras share one row. From 4 to 6 the root is rounded down, giving rows of 2 (6
    // cameras: 2, 2, 2); above that it is rounded up (7 cameras: 3, 3, 1).
    int perRow = cameraCount;
    if (cameraCount > 6) {
        perRow = static_cast<int>(std::ceil(std::sqrt(cameraCount)));
    } else if (cameraCount > 3) {
        perRow = static_cast<int>(std::floor(std::sqrt(cameraCount)));
    }
    QVector<int> rows;
    for (int left = cameraCount; left > 0; left -= perRow) {
        rows << std::min(left, perRow);
    }
    return rows;
}

CameraGrid::CameraGrid(const std::vector<std::unique_ptr<CameraStation>>& stations, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("CameraBox"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    auto* columns = new QSplitter(Qt::Vertical, this);
    columns->setHandleWidth(0);
    columns->setChildrenCollapsible(false);
    layout->addWidget(columns);

    const int count = static_cast<int>(stations.size());
    size_t next = 0;
    // The row sizes add up to the count, so `next` stays within the stations.
    for (int rowSize : RowSizes(count)) {
        auto* row = new QSplitter(Qt::Horizontal, columns);
        row->setHandleWidth(0);
        row->setChildrenCollapsible(false);
        columns->addWidget(row);
        columns->setStretchFactor(columns->count() - 1, 1);
        m_rows.push_back(row);
        for (int i = 0; i < rowSize; ++i, ++next) {
            auto* panel = new CameraPanel(*stations[next], count, row);
            row->addWidget(panel);
            row->setStretchFactor(i, 1);
            connect(panel, &CameraPanel::sigChangeCameraLayout, this,
                    &CameraGrid::slotChangeCameraLayout);
            m_panels.push_back(panel);
        }
    }
    // Equal shares from the start, whatever each panel's size hint.
    for (QSplitter* row : m_rows) {
        // The splitter scales the sizes to the space it has, so only their being equal matters.
        row->setSizes(QVector<int>(row->count(), 1000).toList());
    }
    columns->setSizes(QVector<int>(columns->count(), 1000).toList());
    // A lone camera starts in the single layout, otherwise all are shown.
    slotChangeCameraLayout(count == 1 ? 0 : -1);
}

void CameraGrid::slotChangeCameraLayout(int index) {
    // currentCamera() stands for all cameras with the camera count, so that value can be handed
    // back: with 4 cameras, 4 becomes -1.
    if (index >= cameraCount()) {
        index = -1;
    }
    m_index = index;
    for (CameraPanel* panel : m_panels) {
        panel->setVisible(index < 0 || panel->camera() == index);
        panel->showLayout(index);
    }
    // A row without a shown panel must go too, or it would keep its share of the height.
    // isHidden() is asked because isVisible() is false for every panel while the grid itself is
    // not on screen.
    for (QSplitter* row : m_rows) {
        bool any = false;
        for (int i = 0; i < row->count(); ++i) {
            any = any || !row->widget(i)->isHidden();
        }
        row->setVisible(any);
    }
    emit currentCameraChanged(currentCamera());
}

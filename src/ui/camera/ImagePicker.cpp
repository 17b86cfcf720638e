/*
 * Builds the image browser: three groups of buttons over a list view whose model is filled from
 * the current source, camera and detection. A tap and a direct call to a select method take the
 * same path: check the id, store the choice, mark its button, emit the signal, then rebuild the
 * list. showChoice stores and marks in the same way but stays silent, so a page reacting to a
 * signal can call it without starting a loop. The button ids double as the values stored and
 * emitted, so each group's ids must keep their order.
 */
#include "ui/camera/ImagePicker.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/TextCatalogue.h"

namespace {

enum : int {
    kTextPictureType = 953,
    kTextCameraSection = 954,
    kTextDetectionSection = 955,
    kTextTemplate = 956,
    kTextLive = 951,
    kTextLastNg = 957,
    kTextOkRecords = 958,
    kTextNgRecords = 959,
    kTextCameraN = 960,
    kTextAllCameras = 961,
    kTextProduct = 962,
    kTextMould = 963,
    // First of four consecutive ids: the two-station form adds the detection index 0 to 3, so 964
    // to 967 must stay in button order.
    kTextLeftProduct = 964,
};

// Room for three 120-pixel buttons, two gaps of 20 and margins of 10 on either side: 360 + 40 + 20
// = 420.
constexpr int kWidth = 420;

QPushButton* PickButton(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFixedSize(120, 40);
    button->setFocusPolicy(Qt::NoFocus);
    // The style sheet's blue rule matches this dynamic property; markChosen flips it later. The
    // buttons are not checkable, so this property is what shows the choice.
    button->setProperty("choose", false);
    return button;
}

// Section label and a grid of buttons, three per row; returns the next free row.
int AddSection(QGridLayout* grid, int row, const QString& label, const QList<QPushButton*>& buttons,
               QList<QWidget*>* collect) {
    // Created without a parent: adding it to the grid gives it the widget that owns the layout.
    auto* title = new QLabel(label);
    grid->addWidget(title, row++, 0, 1, 3);
    if (collect) {
        *collect << title;
    }
    for (int i = 0; i < buttons.size(); ++i) {
        grid->addWidget(buttons[i], row + i / 3, i % 3);
        if (collect) {
            *collect << buttons[i];
        }
    }
    // Rounds up to whole rows: five buttons under a title in row 0 start at row 1 and take (5 + 2)
    // / 3 = 2 rows, so the next section starts at row 3.
    return row + (buttons.size() + 2) / 3;
}

}  // namespace

ImagePicker::ImagePicker(int cameraCount, bool twoStations, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pImgForm"));
    setFixedWidth(kWidth);
    setStyleSheet(
        QStringLiteral("QWidget{background-color:#313131;outline:0px;border:none;}"
                       "QLabel{color: #2687F2;font-size: 16px;font-family: SimHei}"
                       "QPushButton{background-color:#313131;border:1px solid #707070;color:white;"
                       "font-size:16px;text-align:center;}"
                       "QPushButton:hover,QPushButton:pressed{background-color:#F24C3F;}"
                       "QPushButton[choose=\"true\"]{background-color:#2687F2;}"
                       "QListView{background-color: #1E1E1E;color: white;font-size: 16px;}"
                       "QListView::item{height: 40px;padding-left: 20px;}"));

    auto* sourcePart = new QWidget(this);
    sourcePart->setObjectName(QStringLiteral("ImagePickForm_Source"));
    auto* grid = new QGridLayout(sourcePart);
    grid->setSpacing(20);
    grid->setContentsMargins(10, 20, 10, 20);

    m_sources = new QButtonGroup(this);
    // The index here becomes the button id, which selectSource casts to PictureSource, so texts
    // and names must both follow that enum's order.
    const int sourceTexts[5] = {kTextTemplate, kTextLive, kTextLastNg, kTextOkRecords,
                                kTextNgRecords};
    const char* sourceNames[5] = {"source_temp", "source_ontime", "source_last_ng",
                                  "source_record_ok", "source_record_ng"};
    QList<QPushButton*> sourceButtons;
    for (int i = 0; i < 5; ++i) {
        QPushButton* b = PickButton(UiText(sourceTexts[i]), QLatin1String(sourceNames[i]), this);
        m_sources->addButton(b, i);
        sourceButtons << b;
    }
    m_cameras = new QButtonGroup(this);
    QList<QPushButton*> cameraButtons;
    for (int c = 0; c < cameraCount; ++c) {
        QPushButton* b = PickButton(UiText(kTextCameraN).arg(c + 1),
                                    QStringLiteral("camera_btn_%1").arg(c), this);
        m_cameras->addButton(b, c);
        cameraButtons << b;
    }
    QPushButton* all = PickButton(UiText(kTextAllCameras), QStringLiteral("camera_btn_all"), this);
    // "All cameras" takes the id after the last camera: with four cameras the ids are 0 to 3, and
    // 4 means all.
    m_cameras->addButton(all, cameraCount);
    cameraButtons << all;
    m_detections = new QButtonGroup(this);
    QList<QPushButton*> detectionButtons;
    const int detectionCount = twoStations ? 4 : 2;
    for (int d = 0; d < detectionCount; ++d) {
        const QString text =
            twoStations ? UiText(kTextLeftProduct + d) : UiText(d == 0 ? kTextProduct : kTextMould);
        QPushButton* b = PickButton(text, QStringLiteral("detect_%1").arg(d), this);
        m_detections->addButton(b, d);
        detectionButtons << b;
    }
    // The source section is not collected for hiding: its buttons must stay visible on the live
    // picture, or there would be no way to tap back to another source.
    int row = AddSection(grid, 0, UiText(kTextPictureType), sourceButtons, nullptr);
    row = AddSection(grid, row, UiText(kTextCameraSection), cameraButtons, &m_hiddenWhenLive);
    AddSection(grid, row, UiText(kTextDetectionSection), detectionButtons, &m_hiddenWhenLive);

    auto* listPart = new QWidget(this);
    listPart->setObjectName(QStringLiteral("ImagePickForm_List"));
    auto* listLayout = new QVBoxLayout(listPart);
    listLayout->setContentsMargins(10, 20, 10, 20);
    m_list = new QListView(listPart);
    m_list->setObjectName(QStringLiteral("imageInfoListView"));
    m_list->setFixedWidth(400);
    m_list->setModel(&m_model);
    m_list->setUniformItemSizes(true);  // thousands of rows lay out without measuring each
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listLayout->addWidget(m_list);
    m_hiddenWhenLive << listPart;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(sourcePart);
    layout->addWidget(listPart, 1);

    connect(m_sources, QOverload<int>::of(&QButtonGroup::buttonClicked), this,
            &ImagePicker::selectSource);
    connect(m_cameras, QOverload<int>::of(&QButtonGroup::buttonClicked), this,
            &ImagePicker::selectCamera);
    connect(m_detections, QOverload<int>::of(&QButtonGroup::buttonClicked), this,
            &ImagePicker::selectDetection);
    connect(m_list, &QListView::clicked, this,
            [this](const QModelIndex& index) { emit imageChange(index.row()); });
    // These marks match the members' initial values. markChosen emits nothing, so listeners are
    // not told of the starting choice.
    markChosen(m_sources, 0);
    markChosen(m_cameras, 0);
    markChosen(m_detections, 0);
    rebuild();
}

// Null when the group has no button with this id, as for the two lookups below.
QPushButton* ImagePicker::sourceButton(PictureSource source) const {
    return qobject_cast<QPushButton*>(m_sources->button(int(source)));
}

QPushButton* ImagePicker::cameraButton(int camera) const {
    return qobject_cast<QPushButton*>(m_cameras->button(camera));
}

QPushButton* ImagePicker::detectionButton(int detection) const {
    return qobject_cast<QPushButton*>(m_detections->button(detection));
}

// An id that is not in the group leaves no button marked.
void ImagePicker::markChosen(QButtonGroup* group, int id) {
    for (QAbstractButton* b : group->buttons()) {
        b->setProperty("choose", group->id(b) == id);
        // A style sheet does not re-evaluate a property selector when a dynamic property changes;
        // unpolishing and polishing again makes the new colour appear.
        b->style()->unpolish(b);
        b->style()->polish(b);
    }
}

void ImagePicker::selectSource(int source) {
    if (source < 0 || source > int(PictureSource::NgRecords)) {
        return;
    }
    m_source = PictureSource(source);
    showSourceGroups();
    markChosen(m_sources, source);
    // Emitted after the choice is stored but before the list is rebuilt: a directly connected slot
    // reads the new source() while the model still has the old selection. If that slot changes the
    // choice through showChoice, the rebuild below uses the final values.
    emit sourceChange(source);
    rebuild();
}

// The live picture has no files to pick, so the camera and detection sections and the list are
// hidden. Their choices are kept and apply again when another source is chosen.
void ImagePicker::showSourceGroups() {
    const bool live = m_source == PictureSource::Live;
    for (QWidget* w : m_hiddenWhenLive) {
        w->setVisible(!live);
    }
}

// Each argument is checked on its own, and one out of range keeps the earlier choice:
// showChoice(-1, 2, 0) leaves the source alone and still moves to the third camera if there is
// one.
void ImagePicker::showChoice(int source, int camera, int detection) {
    if (source >= 0 && source <= int(PictureSource::NgRecords)) {
        m_source = PictureSource(source);
        markChosen(m_sources, source);
        showSourceGroups();
    }
    if (m_cameras->button(camera)) {
        m_camera = camera;
        markChosen(m_cameras, camera);
    }
    if (m_detections->button(detection)) {
        m_detection = detection;
        markChosen(m_detections, detection);
    }
    rebuild();
}

void ImagePicker::selectCamera(int camera) {
    // The group itself is the range check, so the "all cameras" id passes and anything beyond it
    // is ignored without a signal.
    if (!m_cameras->button(camera)) {
        return;
    }
    m_camera = camera;
    markChosen(m_cameras, camera);
    emit cameraChange(camera);
    rebuild();
}

void ImagePicker::selectDetection(int detection) {
    // Detections 2 and 3 have buttons only with two stations; otherwise they are ignored here.
    if (!m_detections->button(detection)) {
        return;
    }
    m_detection = detection;
    markChosen(m_detections, detection);
    emit detectChange(detection);
    rebuild();
}

void ImagePicker::rebuild() {
    // The three choices reach the model only here. The camera may be the "all cameras" id, one
    // past the last camera.
    m_model.select(m_source, m_camera, m_detection);
}

/*
 * Drives the column in which an operator edits detection regions, browses pictures and manages
 * templates. Region edits go through one RoiEditSession per camera into a working table, and
 * SlotSaveData() later keeps them in the committed table or throws them away. The selection
 * (m_source, m_camera, m_detection, m_picture) is shared by nearly all methods; m_camera equal to
 * the camera count means all cameras. open() refreshes the working tables and sets the selection.
 * Changes of source, camera or detection then end in SlotChangeSource(), which rebinds the views,
 * shows the picture and rebuilds the buttons.
 */
#include "ui/camera/AreaSettingsMenu.h"

#include <QFileInfo>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtDebug>

#include "app/TextCatalogue.h"
#include "archive/TemplateLibrary.h"
#include "detection/DetectionController.h"
#include "roi/RegionChangeRecords.h"
#include "roi/RoiEditSession.h"
#include "ui/kit/ComboBox.h"
#include "ui/kit/TextWrap.h"

namespace {

// Numbers of entries in the text catalogue, looked up through UiText(). They have to match the
// catalogue, so each value is written out and the order of the lines carries no meaning.
enum : int {
    kTextCopyCurrent = 9,
    kTextAllCameras = 44,
    kTextCameraN = 43,
    kTextDontDetect = 47,
    kTextAddAsTemp = 48,
    kTextDrawRect = 49,
    kTextChangeArea = 50,
    kTextDrawCircle = 51,
    kTextViewTemplate = 52,
    kTextDrawPolygon = 53,
    kTextEndPolygon = 33,
    kTextDeleteRoi = 55,
    kTextDeleteAll = 57,
    kTextPreviousPicture = 59,
    kTextRecentNg = 60,
    kTextReDetect = 61,
    kTextNextPicture = 62,
    kTextDeleteTemplate = 63,
    kTextNothingSelected = 65,
    kTextDeleteQuestion = 66,
    kTextDeleteAllQuestion = 67,
    kTextFirstTemplate = 68,
    kTextDeleteTemplateQuestion = 69,
    kTextTemplateDeleted = 70,
    kTextSaveQuestion = 72,
    kTextNoCheckAllQuestion = 102,
    kTextNoCheckAllRecord = 103,
    kTextDrawGesture = 104,
    kTextNoCheckQuestion = 105,
    kTextNoCheckRecord = 106,
    kTextSwitchToAlarm = 107,
    kTextAddTemplateQuestion = 108,
    kTextTemplateAdded = 109,
    kTextLiveTemplate = 212,
    kTextOkRecords = 216,
    kTextNgRecords = 217,
    kTextTemplate = 223,
    kTextLiveImage = 224,
    kTextTemplateCapacity = 258,
    kTextProd = 263,
    kTextMold = 264,
    kTextLately = 314,
    kTextPreviousTemplate = 559,
    kTextNextTemplate = 560,
    kTextFinish = 950,
    kTextLive = 951,
    kTextTemplateInfo = 952,
    kTextSaveFailed = 968,
    kTextOkRecordInfo = 969,
    kTextNgRecordInfo = 970,
    kTextNoOkRecords = 971,
    kTextNoNgRecords = 972,
    kTextNoCheck = 973,
    kTextTemplateSize = 974,
    kTextProductDisabled = 118,
    kTextSameParameters = 119,
    kTextSameParametersRight = 371,
    kTextOpenDoorFirst = 195,
    kTextCannotTrain = 1040,
};

// The column is 100 px wide; less the layout's margins and the buttons' borders, this is what a
// button has for its text (in the style sheet's 13 px). Longer words go on a second line.
constexpr int kButtonTextWidth = 84;
// Used for measuring only. It has to equal the QPushButton font-size in the constructor's style
// sheet, or the words break at the wrong width.
constexpr int kButtonFontPixels = 13;

void SetWrappedText(QPushButton* button, const QString& text) {
    QFont font = button->font();
    font.setPixelSize(kButtonFontPixels);
    button->setText(WrappedText(text, font, kButtonTextWidth));
}

// The QImage is first laid over the Mat's own memory, and copy() then gives it pixels of its own,
// so the result outlives the Mat. Only CV_8UC4 is read as colour; other types are read as one byte
// per pixel. An empty Mat gives a null image.
QImage ToImage(const cv::Mat& mat) {
    if (mat.empty()) {
        return QImage();
    }
    if (mat.type() == CV_8UC4) {
        return QImage(mat.data, mat.cols, mat.rows, int(mat.step), QImage::Format_RGB32).copy();
    }
    return QImage(mat.data, mat.cols, mat.rows, int(mat.step), QImage::Format_Grayscale8).copy();
}

// The Mat header borrows the pixels of a local QImage, so clone() is needed before that image goes
// out of scope. The line length is passed on because QImage pads lines to four bytes: a grey line
// of 641 pixels takes 644 bytes.
cv::Mat ToMat(const QImage& image, bool colour) {
    const QImage converted =
        image.convertToFormat(colour ? QImage::Format_RGB32 : QImage::Format_Grayscale8);
    return cv::Mat(converted.height(), converted.width(), colour ? CV_8UC4 : CV_8UC1,
                   const_cast<uchar*>(converted.constBits()), size_t(converted.bytesPerLine()))
        .clone();
}

}  // namespace

// The number of cameras is fixed here. The combo entries and the sessions are built from
// m_context.cameras in the same order, so one index serves all three.
AreaSettingsMenu::AreaSettingsMenu(AreaContext context, QWidget* parent)
    : QWidget(parent), m_context(std::move(context)) {
    setObjectName(QStringLiteral("areaSettingsMenu"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0x1E, 0x1E, 0x1E));
    setPalette(palette);
    setStyleSheet(QStringLiteral(
        "QPushButton{background-color:#313131;color:white;border:1px solid #707070;"
        "font-size:13px;min-height:40px;}QPushButton:pressed{background-color:#F24C3F;}"
        "QLabel{color:white;font-size:12px;}"));
    // If either prompt is missing, the whole set is replaced, so the slots can call warn and
    // confirm without testing them.
    if (!m_context.prompts.warn || !m_context.prompts.confirm) {
        m_context.prompts = KitPrompts(this);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);

    m_sourceCombo = new ComboBox(this);
    m_sourceCombo->setObjectName(QStringLiteral("sourceCombo"));
    for (int text :
         {kTextTemplate, kTextLiveImage, kTextRecentNg, kTextOkRecords, kTextNgRecords}) {
        m_sourceCombo->addItem(UiText(text));
    }
    m_cameraCombo = new ComboBox(this);
    m_cameraCombo->setObjectName(QStringLiteral("cameraCombo"));
    for (int c = 0; c < cameraCount(); ++c) {
        m_cameraCombo->addItem(UiText(kTextCameraN).arg(c + 1));
    }
    // The extra entry sits at index cameraCount(): with four cameras it is item 4, the value
    // m_camera takes for all cameras.
    m_cameraCombo->addItem(UiText(kTextAllCameras));
    m_detectCombo = new ComboBox(this);
    m_detectCombo->setObjectName(QStringLiteral("detectCombo"));
    // The item index is the detection number handed to the sessions, template libraries and
    // records: 0 to 3 with two stations, 0 and 1 otherwise.
    const int detections = m_context.twoStations ? 4 : 2;
    for (int d = 0; d < detections; ++d) {
        m_detectCombo->addItem(m_context.twoStations ? DetectionNameForRecords(d, true)
                                                     : UiText(d == 0 ? kTextProd : kTextMold));
    }
    // The column is narrow: smaller text and arrow, so "OK记录" and the like are not cut.
    for (ComboBox* combo : {m_sourceCombo, m_cameraCombo, m_detectCombo}) {
        combo->setStyleSheet(combo->styleSheet() +
                             QStringLiteral("QComboBox{font-size:13px;padding-left:2px;}"
                                            "QComboBox::drop-down{width:16px;}"));
        layout->addWidget(combo);
    }
    // activated() is sent for the operator's choice but not for setCurrentIndex(). The slots can
    // therefore correct a combo without calling themselves again.
    connect(m_sourceCombo, QOverload<int>::of(&QComboBox::activated), this,
            &AreaSettingsMenu::SlotChangeSource);
    connect(m_cameraCombo, QOverload<int>::of(&QComboBox::activated), this,
            &AreaSettingsMenu::SlotChangeCamera);
    connect(m_detectCombo, QOverload<int>::of(&QComboBox::activated), this,
            &AreaSettingsMenu::SlotChangeDetect);

    struct Entry {
        const char* name;
        int text;
        void (AreaSettingsMenu::*slot)();
    };
    // The order here is the order in the column. The names become object names, by which
    // updateButtons() finds the buttons: a name changed on one side only leaves its button hidden,
    // and viewTemplate, previous, next and drawPolygon must exist because they are relabelled on
    // each update.
    const Entry entries[] = {
        {"viewTemplate", kTextViewTemplate, &AreaSettingsMenu::SlotChangeOp},
        {"drawRect", kTextDrawRect, &AreaSettingsMenu::SlotDrawRect},
        {"drawCircle", kTextDrawCircle, &AreaSettingsMenu::SlotDrawCircle},
        {"drawPolygon", kTextDrawPolygon, &AreaSettingsMenu::SlotDrawPolygon},
        {"drawHand", kTextDrawGesture, &AreaSettingsMenu::SlotDrawHand},
        {"copyArea", kTextCopyCurrent, &AreaSettingsMenu::SlotCopyArea},
        {"deleteRoi", kTextDeleteRoi, &AreaSettingsMenu::SlotDeleteROI},
        {"deleteAllRoi", kTextDeleteAll, &AreaSettingsMenu::SlotDeleteAllROI},
        {"previous", kTextPreviousPicture, &AreaSettingsMenu::SlotTempLast},
        {"next", kTextNextPicture, &AreaSettingsMenu::SlotTempNext},
        {"deleteTemplate", kTextDeleteTemplate, &AreaSettingsMenu::SlotTempDeleteCur},
        {"liveTemplate", kTextLiveTemplate, &AreaSettingsMenu::SlotAutoChange},
        {"addTemplate", kTextAddAsTemp, &AreaSettingsMenu::SlotAddTemp},
        {"noCheck", kTextNoCheck, &AreaSettingsMenu::SlotNoCheckCur},
        {"reCheck", kTextReDetect, &AreaSettingsMenu::SlotReCheck},
        {"finish", kTextFinish, &AreaSettingsMenu::SlotReturn},
    };
    for (const Entry& e : entries) {
        auto* b = new QPushButton(this);
        SetWrappedText(b, UiText(e.text));
        b->setObjectName(QLatin1String(e.name));
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, this, e.slot);
        layout->addWidget(b);
        m_buttons.push_back(b);
    }
    m_info = new QLabel(this);
    m_info->setWordWrap(true);
    layout->addWidget(m_info);
    layout->addStretch(1);

    for (int c = 0; c < cameraCount(); ++c) {
        const AreaCamera& cam = m_context.cameras[size_t(c)];
        // A copy for each camera, since the picture size differs and the temperature function
        // stays enabled only for a thermal camera.
        RegionEditOptions options = m_context.options;
        options.width = cam.width;
        options.height = cam.height;
        if (!cam.thermal) {
            options.functionEnabled[kFuncTemperature] = false;
        }
        m_sessions.push_back(std::make_unique<RoiEditSession>(*cam.working, options));
        // A camera may come without a view; it still gets its session, so that session indexes
        // keep matching camera indexes.
        if (cam.view) {
            cam.view->setShowAllParameters(m_context.showAllParameters);
            cam.view->setPrompts(m_context.prompts);
        }
    }
    updateButtons();
}

// The views were handed plain pointers to sessions owned by this menu. They are detached here,
// while m_sessions still exists.
AreaSettingsMenu::~AreaSettingsMenu() {
    for (const AreaCamera& cam : m_context.cameras) {
        if (cam.view) {
            cam.view->setEditSession(nullptr);
        }
    }
}

// Returns null for an index outside the cameras, which includes the all-cameras value of m_camera.
RoiEditSession* AreaSettingsMenu::session(int camera) const {
    return camera >= 0 && camera < int(m_sessions.size()) ? m_sessions[size_t(camera)].get()
                                                          : nullptr;
}

QPushButton* AreaSettingsMenu::button(const QString& name) const {
    for (QPushButton* b : m_buttons) {
        if (b->objectName() == name) {
            return b;
        }
    }
    return nullptr;
}

// Null while all cameras are shown, because m_camera then lies one past the end of the list.
// Callers test the result before they use a camera's callbacks.
AreaCamera* AreaSettingsMenu::current() {
    return oneCameraShown() ? &m_context.cameras[size_t(m_camera)] : nullptr;
}

const AreaCamera* AreaSettingsMenu::current() const {
    return oneCameraShown() ? &m_context.cameras[size_t(m_camera)] : nullptr;
}

// The library belongs to the selected camera and detection together, so it has to be fetched again
// after either changes. Null with all cameras shown or without a templates callback.
TemplateLibrary* AreaSettingsMenu::currentTemplates() {
    AreaCamera* cam = current();
    return cam && cam->templates ? cam->templates(m_detection) : nullptr;
}

IgnorePoints* AreaSettingsMenu::currentIgnorePoints() {
    AreaCamera* cam = current();
    return cam && cam->ignore ? cam->ignore() : nullptr;
}

// Only the label gets the invisible break character; m_infoText and the signal carry the text
// unchanged, so a file name in it can still be compared.
void AreaSettingsMenu::setInfo(const QString& text) {
    m_infoText = text;
    // A picture's file name ("2026-03-14_14.47.00.jpg") is wider than the column: it may break
    // after its underscore.
    m_info->setText(QString(text).replace(QLatin1Char('_'), QStringLiteral("_\u200B")));
    emit pictureInfo(text);
}

// Starts a visit from the committed state. Camera, detection and page are set before
// SlotChangeSource(), which reads them to bind the views and choose the buttons.
void AreaSettingsMenu::open(bool ngAlarm, int camera, int detection) {
    m_ngAlarm = ngAlarm;
    m_regionPage = true;
    // Overwrites the tables in place, so unsaved edits left from an earlier visit are dropped.
    for (AreaCamera& cam : m_context.cameras) {
        *cam.working = *cam.committed;
    }
    for (auto& s : m_sessions) {
        s->cancelDrawing();
        s->disarmCopy();
    }
    // "All cameras" exists only with several; a single camera is always the one shown, so that
    // its NG actions (add as template) stay within reach.
    m_camera = camera < 0 && cameraCount() > 1 ? cameraCount()
                                               : qBound(0, camera, qMax(0, cameraCount() - 1));
    // An out-of-range detection is moved to the nearest valid one: with two entries, -1 becomes 0
    // and 5 becomes 1.
    m_detection = qBound(0, detection, m_detectCombo->count() - 1);
    m_detectCombo->setCurrentIndex(m_detection);
    m_cameraCombo->setCurrentIndex(m_camera);
    // The source may still correct the camera: open(false, -1, 0) with three cameras sets m_camera
    // to 3, which Template does not allow, so it ends at camera 0.
    SlotChangeSource(ngAlarm ? Live : Template);
    show();
}

// Hides all buttons and then shows those that fit the source, the page and the alarm state. Code
// that changes one of these, or starts or ends a polygon, has to call it afterwards.
void AreaSettingsMenu::updateButtons() {
    for (QPushButton* b : m_buttons) {
        b->hide();
    }
    auto showButton = [this](const char* name) {
        if (QPushButton* b = button(QLatin1String(name))) {
            b->show();
        }
    };
    m_sourceCombo->show();
    m_cameraCombo->setVisible(cameraCount() > 1);
    m_detectCombo->hide();
    switch (m_source) {
        case Template:
            m_detectCombo->show();
            showButton("finish");
            if (m_regionPage) {
                for (const char* name : {"viewTemplate", "drawRect", "drawCircle", "drawPolygon",
                                         "drawHand", "copyArea", "deleteRoi", "deleteAllRoi"}) {
                    showButton(name);
                }
            } else {
                for (const char* name : {"viewTemplate", "previous", "next", "deleteTemplate"}) {
                    showButton(name);
                }
                if (m_ngAlarm) {
                    showButton("liveTemplate");
                }
            }
            break;
        case Live:
            // The live page has no finish button during an alarm. Finish on the other pages leads
            // back here through SlotReturn().
            if (m_ngAlarm) {
                for (const char* name : {"addTemplate", "noCheck", "liveTemplate", "reCheck"}) {
                    showButton(name);
                }
            } else {
                showButton("finish");
            }
            break;
        default:
            m_detectCombo->show();
            for (const char* name : {"finish", "previous", "next"}) {
                showButton(name);
            }
            // Of the stored pictures, only the recent NG ones can be added as a template; the
            // record sources are for viewing.
            if (m_source == LastNg) {
                showButton("addTemplate");
            }
            break;
    }
    // The caption names the page the button leads to, not the one being shown.
    SetWrappedText(button(QStringLiteral("viewTemplate")),
                   UiText(m_regionPage ? kTextViewTemplate : kTextChangeArea));
    const bool templates = m_source == Template;
    SetWrappedText(button(QStringLiteral("previous")),
                   UiText(templates ? kTextPreviousTemplate : kTextPreviousPicture));
    SetWrappedText(button(QStringLiteral("next")),
                   UiText(templates ? kTextNextTemplate : kTextNextPicture));
    RoiEditSession* s = session(m_camera);
    // A freehand outline also counts as drawing a polygon but is not closed with this button, so
    // the caption changes for the point-by-point polygon only.
    SetWrappedText(
        button(QStringLiteral("drawPolygon")),
        UiText(s && s->isDrawingPolygon() && !s->freehand() ? kTextEndPolygon : kTextDrawPolygon));
}

// Binds each view to what the selection calls for. At most one view can be edited: that of the
// selected camera, with Template as the source. The session's detection is set even for a camera
// without a view, so the sessions stay on the same detection.
void AreaSettingsMenu::startEditing() {
    for (int c = 0; c < cameraCount(); ++c) {
        AreaCamera& cam = m_context.cameras[size_t(c)];
        RoiEditSession* s = session(c);
        s->setDetection(m_detection);
        if (!cam.view) {
            continue;
        }
        cam.view->setPreviewSettings(m_context.minSpot, cam.ignore ? cam.ignore() : nullptr);
        // Only the live image follows the camera; stored pictures are shown without regions.
        cam.view->setFollowStation(m_source == Live);
        if (c == m_camera && m_source == Template) {
            cam.view->setEditSession(s);
        } else {
            // The other views only display regions. Live draws the working table, so edits not yet
            // saved are visible there; stored pictures get a null table.
            cam.view->setEditSession(nullptr);
            const bool stored = m_source != Template && m_source != Live;
            cam.view->setRegions(stored ? nullptr : cam.working, m_detection);
        }
    }
}

// Puts the views back to normal running: live picture, no session, committed regions. SlotReturn()
// calls it directly and hide() brings it again through hideEvent(); the second pass sets the same
// state.
void AreaSettingsMenu::endEditing() {
    for (int c = 0; c < cameraCount(); ++c) {
        AreaCamera& cam = m_context.cameras[size_t(c)];
        session(c)->cancelDrawing();
        if (cam.view) {
            cam.view->setFollowStation(true);
            cam.view->setEditSession(nullptr);
            cam.view->setRegions(cam.committed, m_detection);
        }
    }
}

// Covers the menu being hidden by other code, without SlotReturn(); the views must not stay bound
// to an editing session.
void AreaSettingsMenu::hideEvent(QHideEvent* event) {
    endEditing();
    QWidget::hideEvent(event);
}

// Makes a slot the library's shown template and displays it. The slot is read back from the
// library for the picture and the caption, so both follow what the library holds as shown.
void AreaSettingsMenu::showTemplate(TemplateLibrary* library, int slot) {
    AreaCamera* cam = current();
    if (!library || !cam) {
        return;
    }
    library->setShownTemplate(slot);
    if (cam->view) {
        cam->view->setImage(ToImage(library->slot(library->shownTemplate())));
    }
    const QFileInfo file(library->filePath(library->shownTemplate()));
    const std::vector<int> present = library->PresentSlots();
    // The caption counts the templates present, not the slots: with slots 0, 2 and 5 filled, slot
    // 5 is at position 2 and is shown as number 3.
    const int number =
        int(std::find(present.begin(), present.end(), library->shownTemplate()) - present.begin()) +
        1;
    setInfo(UiText(kTextTemplateInfo)
                .arg(number)
                .arg(library->count())
                .arg(file.exists()
                         ? file.lastModified().toString(QStringLiteral("yyyy-MM-dd hh.mm.ss"))
                         : QString()));
}

// Shows the picture for the current source and writes its caption. It changes no bindings, so
// startEditing() must have run for the same source first.
void AreaSettingsMenu::showPicture() {
    AreaCamera* cam = current();
    switch (m_source) {
        case Template:
            showTemplate(currentTemplates(),
                         currentTemplates() ? currentTemplates()->shownTemplate() : 0);
            break;
        case Live:
            // With all cameras shown there is no single current camera; no frame is set here and
            // the views follow their stations.
            if (cam && cam->view && cam->liveFrame) {
                cam->view->setImage(cam->liveFrame());
            }
            setInfo(UiText(kTextLive));
            break;
        case LastNg: {
            const int count = lastNgCount();
            // The list can be shorter than at the last look, so the index is clamped again. With
            // no pictures it becomes 0 and the caption reads 0 of 0.
            m_picture = qBound(0, m_picture, qMax(0, count - 1));
            const QImage frame = shownLastNg();
            // A null frame leaves the previous picture standing; only the caption changes.
            if (cam && cam->view && !frame.isNull()) {
                cam->view->setImage(frame);
            }
            setInfo(UiText(kTextLately)
                        .arg(m_detectCombo->itemText(m_detection))
                        .arg(count > 0 ? m_picture + 1 : 0)
                        .arg(count));
            break;
        }
        default: {
            const bool ok = m_source == OkRecords;
            const int count = m_records.rowCount();
            // Returns before the clamp below, whose upper limit would be -1 for an empty list.
            if (count == 0) {
                setInfo(UiText(ok ? kTextNoOkRecords : kTextNoNgRecords));
                break;
            }
            m_picture = qBound(0, m_picture, count - 1);
            if (cam && cam->view) {
                cam->view->setImage(QImage(m_records.filePath(m_picture)));
            }
            setInfo(UiText(ok ? kTextOkRecordInfo : kTextNgRecordInfo)
                        .arg(count)
                        .arg(m_picture + 1)
                        .arg(m_records.data(m_records.index(m_picture)).toString()));
            break;
        }
    }
}

// The common path for source, camera and detection changes. The order matters: the camera is
// validated before the records are selected for it, the records before showPicture() reads them,
// and the buttons come after the selection is final.
void AreaSettingsMenu::SlotChangeSource(int source) {
    m_source = qBound(0, source, int(NgRecords));
    m_sourceCombo->setCurrentIndex(m_source);
    // An armed copy belongs to the picture and camera it was armed on, so a change of selection
    // drops it.
    for (auto& s : m_sessions) {
        s->disarmCopy();
    }
    // All cameras together is a choice for the live image only; with another source the selection
    // falls back to camera 0.
    const bool validCamera = m_camera >= 0 && (m_camera < cameraCount() ||
                                               (m_source == Live && m_camera == cameraCount()));
    if (!validCamera) {
        m_camera = 0;
        m_cameraCombo->setCurrentIndex(0);
    }
    m_picture = 0;
    if (m_source == OkRecords || m_source == NgRecords) {
        m_records.select(PictureSource(m_source), m_camera, m_detection);
    }
    startEditing();
    showPicture();
    updateButtons();
    emit choiceChanged(m_source, m_camera, m_detection);
}

// Takes a combo index, which may be the all-cameras entry. With four cameras, index 4 stays 4 on
// the live image but becomes 3, the last camera, on the other sources. The combo is then set to
// the index that was accepted.
void AreaSettingsMenu::SlotChangeCamera(int camera) {
    if (camera >= cameraCount()) {
        camera = m_source == Live ? cameraCount() : cameraCount() - 1;
    }
    m_camera = qMax(0, camera);
    m_cameraCombo->setCurrentIndex(m_camera);
    SlotChangeSource(m_source);
}

void AreaSettingsMenu::SlotChangeDetect(int detection) {
    // acceptDetection() stands last because it can put a message on the screen; it should not run
    // for a choice that is refused anyway.
    if (!oneCameraShown() || m_source == Live || detection < 0 ||
        detection >= m_detectCombo->count() || !acceptDetection(detection)) {
        return;
    }
    // An unfinished shape belongs to the old detection and must not be completed in the new one.
    for (auto& s : m_sessions) {
        s->cancelDrawing();
    }
    m_detection = detection;
    m_detectCombo->setCurrentIndex(detection);
    SlotChangeSource(m_source);
}

bool AreaSettingsMenu::acceptDetection(int detection) {
    const bool twoStations = m_context.twoStations;
    // With two stations, the odd numbers 1 and 3 are the second detection of their station; with
    // one station it is detection 1.
    const bool second = twoStations ? detection % 2 == 1 : detection != 0;
    if (!second && !m_context.productEnabled) {
        m_context.prompts.warn(UiText(kTextProductDisabled));
        m_detectCombo->setCurrentIndex(twoStations ? detection + 1 : 1);
        return false;
    }
    // With "Two same parameters" the mould (or right station) follows what is kept elsewhere.
    const bool same = m_context.pairing != DetectionPairing::None && m_source == Template;
    // With two stations, detections 2 and 3 follow the others; with one station, the second
    // follows the first. The operator is told about this, but the choice is still accepted.
    const bool note =
        twoStations ? same && detection > 1 : same && second && m_context.productEnabled;
    // The flag keeps the message from returning at each switch; open() does not reset it.
    if (note && !m_sameParametersNoted) {
        m_sameParametersNoted = true;
        m_context.prompts.warn(
            UiText(twoStations ? kTextSameParametersRight : kTextSameParameters));
    }
    return true;
}

void AreaSettingsMenu::SlotTempList(int row) {
    if (m_source == Template) {
        // The browser lists the template files; the slot is the number in the file name.
        TemplateLibrary* library = currentTemplates();
        // The records are selected anew because the row refers to the list of template files, and
        // m_records may still hold another selection.
        m_records.select(PictureSource::Template, m_camera, m_detection);
        const QString name = m_records.filePath(row).section(QLatin1Char('/'), -1);
        bool numbered = false;
        // Cuts the 8 characters of "template" and the 4 of ".bmp": "template12.bmp" has 14
        // characters, so 14 - 12 = 2 are taken from position 8, giving slot 12. A name without a
        // number there, or an empty slot, changes nothing.
        const int slot = name.mid(8, name.size() - 12).toInt(&numbered);  // "template<n>.bmp"
        if (library && numbered && slot >= 0 && slot < library->capacity() &&
            library->present(slot)) {
            showTemplate(library, slot);
        }
        return;
    }
    m_picture = row;
    showPicture();
}

// Switches between the region buttons and the template buttons. The picture, the session and a
// shape in progress stay as they are.
void AreaSettingsMenu::SlotChangeOp() {
    m_regionPage = !m_regionPage;
    updateButtons();
}

void AreaSettingsMenu::SlotDrawRect() {
    if (RoiEditSession* s =
            oneCameraShown() && m_source == Template ? session(m_camera) : nullptr) {
        // Copying and drawing exclude each other, so an armed copy and a half-drawn shape are
        // ended before the new shape is requested. The circle, polygon and freehand slots keep the
        // same order.
        s->disarmCopy();
        s->cancelDrawing();
        s->requestShape(kShapeRect, false);
        m_context.cameras[size_t(m_camera)].view->refreshPanel();
    }
    updateButtons();
}

void AreaSettingsMenu::SlotDrawCircle() {
    if (RoiEditSession* s =
            oneCameraShown() && m_source == Template ? session(m_camera) : nullptr) {
        s->disarmCopy();
        s->cancelDrawing();
        s->requestShape(kShapeCircle, false);
        m_context.cameras[size_t(m_camera)].view->refreshPanel();
    }
    updateButtons();
}

// One button with two jobs: it starts a polygon, or closes the one being drawn by points. A
// freehand outline in progress is cancelled and replaced by a new polygon.
void AreaSettingsMenu::SlotDrawPolygon() {
    RoiEditSession* s = oneCameraShown() && m_source == Template ? session(m_camera) : nullptr;
    if (!s) {
        return;
    }
    CameraView* view = m_context.cameras[size_t(m_camera)].view;
    if (s->isDrawingPolygon() && !s->freehand()) {
        // "End Polygon": close the polygon drawn so far.
        const RoiEditSession::Notice notice = s->endPolygon();
        if (notice == RoiEditSession::Notice::RegionLimit) {
            m_context.prompts.warn(UiText(36));
        }
        if (view) {
            view->refreshPanel();
            view->update();
            // The polygon was closed from this menu and not by a click in the view, so the view's
            // signal is sent from here, and only if a region was really added.
            if (notice == RoiEditSession::Notice::Added) {
                emit view->regionsEdited();
            }
        }
    } else {
        s->disarmCopy();
        s->cancelDrawing();
        s->requestShape(kShapePolygon, false);
        if (view) {
            view->refreshPanel();
        }
    }
    updateButtons();
}

void AreaSettingsMenu::SlotDrawHand() {
    if (RoiEditSession* s =
            oneCameraShown() && m_source == Template ? session(m_camera) : nullptr) {
        s->disarmCopy();
        s->cancelDrawing();
        // The second argument requests freehand drawing; the shape itself is an ordinary polygon.
        s->requestShape(kShapePolygon, true);
        m_context.cameras[size_t(m_camera)].view->refreshPanel();
    }
    updateButtons();
}

void AreaSettingsMenu::SlotCopyArea() {
    if (RoiEditSession* s =
            oneCameraShown() && m_source == Template ? session(m_camera) : nullptr) {
        // This only arms the session. Starting a shape or changing the source, camera or detection
        // disarms it again.
        s->armCopy();
    }
}

void AreaSettingsMenu::SlotDeleteROI() {
    RoiEditSession* s = oneCameraShown() ? session(m_camera) : nullptr;
    // Tested before the question, so the operator is not asked to confirm a deletion with nothing
    // selected.
    if (!s || !s->selectedShape()) {
        m_context.prompts.warn(UiText(kTextNothingSelected));
        return;
    }
    if (!m_context.prompts.confirm(UiText(kTextDeleteQuestion))) {
        return;
    }
    // The session edits the working table. The committed regions stay in force until
    // SlotSaveData() keeps the change.
    s->deleteSelected(currentIgnorePoints());
    current()->view->refreshPanel();
    current()->view->update();
}

void AreaSettingsMenu::SlotDeleteAllROI() {
    RoiEditSession* s = oneCameraShown() ? session(m_camera) : nullptr;
    // A null session, as with all cameras shown, ends here before the question is asked.
    if (!s || !m_context.prompts.confirm(UiText(kTextDeleteAllQuestion))) {
        return;
    }
    s->deleteAll(currentIgnorePoints());
    current()->view->refreshPanel();
    current()->view->update();
}

// Moves one picture back (-1) or forward (1). Template slots can have gaps, so the library looks
// for the neighbour that is present; the other sources are numbered without gaps and use plain
// arithmetic.
void AreaSettingsMenu::stepPicture(int direction) {
    if (m_source == Template) {
        if (TemplateLibrary* library = currentTemplates()) {
            const int shown = library->shownTemplate();
            showTemplate(library, direction < 0 ? library->PreviousPresent(shown)
                                                : library->NextPresent(shown));
        }
        return;
    }
    const int count = m_source == LastNg ? lastNgCount() : m_records.rowCount();
    if (count > 0) {
        // Adding count keeps the sum from going negative: from picture 0 of 5, one step back gives
        // (0 - 1 + 5) % 5 = 4, the last one.
        m_picture = (m_picture + direction + count) % count;
    }
    showPicture();
}

int AreaSettingsMenu::lastNgCount() const {
    const AreaCamera* cam = current();
    return cam && cam->lastNgCount ? cam->lastNgCount(m_detection) : 0;
}

// Gives a null image if no single camera is shown or the camera has no such callback.
// showPicture() then keeps the old picture, and SlotAddTemp() fails at its size check.
QImage AreaSettingsMenu::shownLastNg() const {
    const AreaCamera* cam = current();
    return cam && cam->lastNgFrame ? cam->lastNgFrame(m_detection, m_picture) : QImage();
}

void AreaSettingsMenu::SlotTempLast() {
    stepPicture(-1);
}

void AreaSettingsMenu::SlotTempNext() {
    stepPicture(1);
}

void AreaSettingsMenu::SlotTempDeleteCur() {
    TemplateLibrary* library = currentTemplates();
    if (!library) {
        return;
    }
    const int slot = library->shownTemplate();
    // Slot 0 is kept: the operator gets a message and the deletion stops here.
    if (slot == 0) {
        m_context.prompts.warn(UiText(kTextFirstTemplate));
        return;
    }
    if (!m_context.prompts.confirm(UiText(kTextDeleteTemplateQuestion))) {
        return;
    }
    // The neighbour is looked up while the slot is still present, so there is a valid place to
    // step from.
    const int next = library->NextPresent(slot);
    // Takes effect on the library at once. Unlike region edits, it is not part of the working
    // table and cannot be discarded in SlotSaveData().
    library->DeleteTemplate(slot);
    // Camera and slot are counted from 1 in the record: camera 0, slot 3 is written as 1 and 4.
    m_context.record(UiText(kTextTemplateDeleted).arg(m_camera + 1).arg(slot + 1));
    handOver(m_camera);
    showTemplate(library, next);
}

// False without a cycle and for the all-cameras index, so callers can pass m_camera unchecked.
bool AreaSettingsMenu::cameraHasAlarm(int camera) const {
    return m_context.cycle && camera >= 0 && camera < cameraCount() &&
           !m_context.cycle->cameraOk(camera);
}

// Shows the message itself, so a caller that gets true simply returns.
bool AreaSettingsMenu::waitingForDoor() {
    if (m_context.cycle && m_context.cycle->doorMustOpenFirst()) {
        m_context.prompts.warn(UiText(kTextOpenDoorFirst));
        return true;
    }
    return false;
}

// Adds the shown live or recent NG frame to the current library. The conditions the menu can test
// itself come first, then login and the question, so nobody logs in for a picture that cannot be
// used.
void AreaSettingsMenu::SlotAddTemp() {
    // These two conditions apply to the live alarm image alone; a recent NG picture can be added
    // without a standing alarm.
    if (m_ngAlarm && m_source == Live) {
        if (!cameraHasAlarm(m_camera)) {
            m_context.prompts.warn(UiText(kTextSwitchToAlarm));
            return;
        }
        if (waitingForDoor()) {
            return;
        }
    }
    TemplateLibrary* library = currentTemplates();
    AreaCamera* cam = current();
    if (!library || !cam) {
        return;
    }
    if (library->capacity() <= 1) {
        m_context.prompts.warn(UiText(kTextTemplateCapacity));
        return;
    }
    const QImage frame =
        m_source == Live ? (cam->liveFrame ? cam->liveFrame() : QImage()) : shownLastNg();
    // Also catches a missing frame, since a null image has width and height 0.
    if (frame.width() != library->width() || frame.height() != library->height()) {
        m_context.prompts.warn(UiText(kTextTemplateSize));
        return;
    }
    // Without a login callback no login is asked for, and the question alone decides.
    if ((m_context.login && !m_context.login()) ||
        !m_context.prompts.confirm(UiText(kTextAddTemplateQuestion))) {
        return;
    }
    m_context.record(UiText(kTextTemplateAdded).arg(m_camera + 1));
    // A negative result means that the library did not take the picture; the alarm is then left
    // standing.
    if (library->AddTemplate(ToMat(frame, library->colour())) < 0) {
        m_context.prompts.warn(UiText(kTextTemplateSize));
        return;
    }
    handOver(m_camera);
    // A stored NG picture ends with the hand-over. For the live image the alarm is also cleared
    // and this detection skipped, both before the re-check runs.
    if (m_source == Live && m_context.cycle) {
        // The alarm image is kept captioned "Add As Temp"; the camera no longer holds the alarm.
        m_context.cycle->noteAlarmCleared(m_camera, m_detection, ArchiveEvent::ClearedByAddAsTemp);
        m_context.cycle->setSkip(m_camera, m_detection, true);
        SlotReCheck();
    }
}

void AreaSettingsMenu::SlotNoCheckCur() {
    DetectionController* cycle = m_context.cycle;
    if (!cycle || (m_context.login && !m_context.login()) || waitingForDoor()) {
        return;
    }
    // The detection comes from the cycle, because the alarm belongs to the one it is running;
    // m_detection is only what the menu shows.
    const int d = cycle->currentDetection();
    if (!oneCameraShown()) {
        if (!m_context.prompts.confirm(UiText(kTextNoCheckAllQuestion))) {
            return;
        }
        // Saving comes before the alarms are touched: if it fails, the cameras keep their alarm
        // state.
        if (!SlotSaveData()) {
            return;
        }
        for (int c = 0; c < cameraCount(); ++c) {
            // Cameras without an alarm are left out, so they go on being checked.
            if (!cycle->cameraOk(c)) {
                cycle->noteAlarmCleared(c, d, ArchiveEvent::ClearedByDontDetect);
                cycle->setSkip(c, d, true);
            }
        }
        m_context.record(UiText(kTextNoCheckAllRecord));
        cycle->ResetRun();
        cycle->CheckNG();
        return;
    }
    if (!cameraHasAlarm(m_camera)) {
        m_context.prompts.warn(UiText(kTextSwitchToAlarm));
        return;
    }
    if (!m_context.prompts.confirm(UiText(kTextNoCheckQuestion).arg(m_camera + 1))) {
        return;
    }
    cycle->noteAlarmCleared(m_camera, d, ArchiveEvent::ClearedByDontDetect);
    cycle->setSkip(m_camera, d, true);
    m_context.record(UiText(kTextNoCheckRecord).arg(m_camera + 1));
    SlotReCheck();
}

// Pending region changes are settled first, so the re-check runs on regions that are either kept
// or discarded. If saving fails, there is no re-check.
void AreaSettingsMenu::SlotReCheck() {
    if (!SlotSaveData() || !m_context.cycle) {
        return;
    }
    m_context.cycle->AreaReCheck();
    if (m_ngAlarm && m_source == Live) {
        // Looks for the next camera in alarm, the current one last: with four cameras and camera 1
        // shown, the order is 2, 3, 0, 1. If none is found, the selection stays.
        for (int step = 1; step <= cameraCount(); ++step) {
            const int c = (m_camera + step) % qMax(1, cameraCount());
            if (cameraHasAlarm(c)) {
                SlotChangeCamera(c);
                break;
            }
        }
    }
}

void AreaSettingsMenu::SlotAutoChange() {
    // Switches between the template and the alarm image, so it does nothing outside an alarm or
    // from the record sources.
    if (!m_ngAlarm || (m_source != Template && m_source != Live)) {
        return;
    }
    SlotChangeSource(m_source == Template ? Live : Template);
    if (m_source == Live) {
        for (int c = 0; c < cameraCount(); ++c) {
            CameraView* view = m_context.cameras[size_t(c)].view;
            if (view && !cameraHasAlarm(c)) {
                view->startAlarmBlink(1000);
            }
        }
    }
}

// True means the caller may go on: nothing was changed, the changes were discarded, or they were
// all saved. False means that edits remain in the working tables and the page should stay open.
bool AreaSettingsMenu::SlotSaveData() {
    bool changed = false;
    for (const AreaCamera& cam : m_context.cameras) {
        // Compares contents, so an edit that was taken back by hand does not bring up the
        // question.
        changed = changed || !cam.working->SameAs(*cam.committed);
    }
    if (!changed) {
        return true;
    }
    if (!m_context.prompts.confirm(UiText(kTextSaveQuestion))) {
        // Discarded: the working copies go back to what runs.
        for (AreaCamera& cam : m_context.cameras) {
            *cam.working = *cam.committed;
        }
        for (auto& s : m_sessions) {
            s->cancelDrawing();
        }
        return true;
    }
    // Covers all cameras before the first one is written, so a refusal here leaves none of them
    // half saved.
    if (!changesCanBeTrained()) {
        return false;  // the working copies and the page stay
    }
    bool allSaved = true;
    for (int c = 0; c < cameraCount(); ++c) {
        AreaCamera& cam = m_context.cameras[size_t(c)];
        session(c)->cancelDrawing();
        const KeepOutcome outcome = KeepRegionChanges(
            *cam.committed, *cam.working, m_context.detectionsInUse, m_context.twoStations,
            m_context.pairing, m_context.db, m_context.record);
        // A failure does not stop the loop: the remaining cameras are still saved, and one message
        // follows at the end.
        if (outcome == KeepOutcome::SaveFailed) {
            qWarning() << "area settings: the regions of camera" << c + 1 << "were not saved";
            allSaved = false;
        } else if (outcome == KeepOutcome::Saved) {
            // Only a camera whose regions were really written is handed over; unchanged ones are
            // left alone.
            handOver(c);
        }
    }
    if (!allSaved) {
        m_context.prompts.warn(UiText(kTextSaveFailed));
    }
    return allSaved;
}

// Refuses changes in which a detection in use needs templates but its library has taken none. It
// changes nothing itself and stops at the first problem, naming camera and detection counted from
// 1.
bool AreaSettingsMenu::changesCanBeTrained() {
    for (int c = 0; c < cameraCount(); ++c) {
        const AreaCamera& cam = m_context.cameras[size_t(c)];
        if (!cam.templates || cam.working->SameAs(*cam.committed)) {
            continue;
        }
        // Checked on the table with the pairing applied, since pairing can change a detection that
        // the operator did not edit.
        const CameraRegionTable kept = PairedTable(*cam.working, m_context.pairing);
        for (int d : m_context.detectionsInUse) {
            if (kept.SameDetectionAs(*cam.committed, d)) {
                continue;
            }
            bool needsTemplates = false;
            // The second limit keeps the index inside the function array even if the stored count
            // is larger.
            for (int i = 0; i < kept.RegionCount(d) && i < kMaxRegions; ++i) {
                needsTemplates = needsTemplates || NeedsTemplates(kept.function[d][i]);
            }
            const TemplateLibrary* library = cam.templates(d);
            if (needsTemplates && library && !library->hasTakenTemplate()) {
                const QString text = UiText(kTextCannotTrain).arg(c + 1).arg(d + 1);
                qWarning().noquote() << "area settings:" << text.simplified();
                m_context.prompts.warn(text);
                return false;
            }
        }
    }
    return true;
}

// Reports that a camera's committed regions or templates have changed. It is called after the
// change is complete, as the receiver gets only the camera index.
void AreaSettingsMenu::handOver(int camera) {
    if (m_context.committedChange) {
        m_context.committedChange(camera);
    }
}

void AreaSettingsMenu::SlotReturn() {
    if (!SlotSaveData()) {
        return;  // the working copies and the page stay
    }
    // During an alarm, finish goes back to the live alarm page instead of closing the menu.
    if (m_ngAlarm) {
        SlotChangeSource(Live);
        return;
    }
    // The views are back on the committed regions and the menu is hidden before left() and the
    // leave callback tell others that the page is closed.
    endEditing();
    hide();
    emit left();
    if (m_context.leave) {
        m_context.leave();
    }
}

/*
 * Shows one camera's picture with its regions, verdicts and alarm frame, and lets the regions be
 * edited by touch and a floating panel. Painting, touch and panel layout share one mapping, fit(),
 * between picture and widget. While an edit session is set, presses, drags and panel buttons go to
 * it, and changes are answered with regionsEdited and a repaint. Without one, a tap emits click
 * and a drag on a zoomed picture emits panned. Frames come from the attached station as copies,
 * verdicts through showResult or setResults.
 */
#include "ui/camera/CameraView.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QtMath>

#include "app/AppGlobals.h"
#include "app/DeploySettings.h"
#include "app/TextCatalogue.h"
#include "camera/CameraStation.h"
#include "roi/CameraRegionTable.h"
#include "roi/IgnorePoints.h"
#include "roi/RegionChangeRecords.h"
#include "ui/camera/PictureFit.h"
#include "ui/kit/ComboBox.h"
#include "ui/kit/ConfirmBox.h"
#include "ui/kit/Slider.h"
#include "ui/kit/WarningBox.h"
#include "ui/main/ViewTransform.h"
#include "vision/MaskOverlay.h"
#include "vision/RegionFunctions.h"

namespace {

// Catalogue messages used by the view.
enum : int {
    // The values are the numbers handed to UiText, so renumbering them would pick other texts.
    kTextFunc = 2,
    kTextParamSwitch = 3,
    kTextRoiSwitch = 4,
    kTextMoveU = 5,
    kTextMoveD = 6,
    kTextMoveL = 7,
    kTextMoveR = 8,
    kTextMinGray = 10,
    kTextMaxGray = 11,
    kTextHideSet = 12,
    kTextMinArea = 13,
    kTextMaxArea = 14,
    kTextSpeed = 18,
    kTextAccuracy = 19,
    kTextLeastMatch = 20,
    kTextFilterSize = 22,
    kTextSensitivity = 23,
    kTextArea = 24,
    kTextOuterR = 26,
    kTextCenter = 27,
    kTextInnerR = 28,
    kTextBottomRight = 29,
    kTextTopLeft = 30,
    kTextPointN = 31,
    kTextAllMove = 32,
    kTextSingleDisplay = 34,
    kTextPolygonLimit = 35,
    kTextRegionLimit = 36,
    kTextCopyQuestion = 38,
};

constexpr int kPanelAbove = 26;         // the panel is anchored this far above the region
const QColor kRegionOnLive(0, 0, 139);  // regions located on the running picture
const QColor kFilterColour(0, 0, 255);
const QColor kAreaColour(0xE9, 0x96, 0x7A);
// The mode decides in regionsDrawn whether regions appear at all, and in paintRegions whether they
// carry a verdict colour.
enum : int { kScreenNormal = 0, kScreenResult = 1, kScreenNgAlarm = 2, kScreenAreaSettings = 3 };
constexpr int kLabelHeight = 25;

// Slider set-up of one function: label text (catalogue), range; label 0 hides the slider.
struct SliderSpec {
    int label = 0;
    int minimum = 0;
    int maximum = 255;
};
// SpecFor fills this by position, so the order of the members is part of the contract.
// refreshPanel lays the sliders out in another order, sensitivity first.
struct FunctionSpec {
    SliderSpec minSize, sensitivity, area;
};

// An entry left empty keeps label 0, so kFuncIgnore gets no slider at all. The second page matters
// to two functions: kFuncSpot renames its first slider, and kFuncTemperature changes its three
// ranges, for example sensitivity from -40..600 to -100..100.
FunctionSpec SpecFor(int function, bool secondPage) {
    switch (function) {
        case kFuncSpot:
            return {{secondPage ? kTextMaxGray : kTextMinGray, 0, 255},
                    {kTextMinArea, 0, 50000},
                    {kTextMaxArea, 0, 50000}};
        case kFuncIgnore:
            return {{}, {}, {}};
        case kFuncPosition:
            return {{kTextLeastMatch, 1, 100}, {kTextSpeed, 1, 32}, {kTextAccuracy, 1, 100}};
        case kFuncBlackArea:
        case kFuncWhiteArea:
            return {{}, {kTextSensitivity, 0, 255}, {kTextArea, 0, 50000}};
        case kFuncSimilarity:
            return {{}, {kTextSensitivity, 0, 100}, {}};
        case kFuncWhiteCount:
            return {{kTextFilterSize, 1, 100}, {kTextSensitivity, 0, 255}, {kTextArea, 0, 100}};
        case kFuncTemperature:
            return secondPage ? FunctionSpec{{kTextSensitivity, 1, 3},
                                             {kTextSensitivity, -100, 100},
                                             {kTextArea, -100, 100}}
                              : FunctionSpec{{kTextSensitivity, 0, 100},
                                             {kTextSensitivity, -40, 600},
                                             {kTextArea, -40, 600}};
        case kFuncAngleCorrection:
            return {{kTextLeastMatch, 1, 2}, {}, {}};
        default:
            return {{kTextFilterSize, 1, 10}, {kTextSensitivity, 0, 255}, {kTextArea, 0, 1000}};
    }
}

QPushButton* PanelButton(QWidget* parent, const QString& text = QString()) {
    auto* button = new QPushButton(text, parent);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(
        QStringLiteral("QPushButton{background-color:#313131;color:white;border:1px solid #707070;"
                       "font-size:16px;}QPushButton:pressed{background-color:#F24C3F;}"));
    return button;
}

// A held button clicks again after 300 ms and then every 50 ms, about twenty steps a second; each
// repeat runs the whole clicked handler.
void AutoRepeat(QPushButton* button) {
    button->setAutoRepeat(true);
    button->setAutoRepeatDelay(300);
    button->setAutoRepeatInterval(50);
}

// The limit shown before the measured value ("%1:%2/%3").
QString LimitText(const CameraRegionTable& t, int d, int i) {
    // The function decides which stored parameter is the limit: B for similarity, B and C as a
    // range for spot and temperature, C for the rest.
    switch (t.function[d][i]) {
        case kFuncSimilarity:
            return QString::number(t.paramB[d][i]);
        case kFuncSpot:
            return QStringLiteral("%1--%2").arg(t.paramB[d][i]).arg(t.paramC[d][i]);
        case kFuncTemperature:
            return QStringLiteral("%1--%2")
                .arg(TemperatureLow(t.paramB[d][i]))
                .arg(TemperatureLow(t.paramC[d][i]));
        default:
            return QString::number(t.paramC[d][i]);
    }
}

}  // namespace

// The boxes block in exec() until they are answered, and the lambdas keep the parent pointer, so
// the parent must outlive them. Unattended, no box opens that nobody could close: a warning is
// just logged and a question is answered with no. simplified() turns line breaks into spaces,
// which keeps a message on one log line.
ViewPrompts KitPrompts(QWidget* parent) {
    ViewPrompts prompts;
    prompts.warn = [parent](const QString& text) {
        qWarning().noquote() << "warning:" << QString(text).simplified();
        if (DeploySettings::Unattended()) {
            return;
        }
        WarningBox box(parent);
        box.setText(text);
        box.exec();
    };
    prompts.confirm = [parent](const QString& text) {
        if (DeploySettings::Unattended()) {
            qInfo().noquote() << "question asked with nobody present, answered no:"
                              << QString(text).simplified();
            return false;
        }
        ConfirmBox box(ConfirmBox::TwoButtons, parent);
        box.setText(text);
        return box.exec() == QDialog::Accepted;
    };
    return prompts;
}

// Creates the controls once and without positions. CameraView::connectPanel hooks them up, and
// refreshPanel gives them place, text and visibility.
RegionParamPanel::RegionParamPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("regionParamPanel"));
    minSize = new Slider(this);
    sensitivity = new Slider(this);
    area = new Slider(this);
    minSize->setObjectName(QStringLiteral("minSizeSlider"));
    sensitivity->setObjectName(QStringLiteral("sensitivitySlider"));
    area->setObjectName(QStringLiteral("areaSlider"));
    funcLabel = new QLabel(UiText(kTextFunc), this);
    funcLabel->setStyleSheet(QStringLiteral("color:white;font-size:16px;"));
    function = PanelButton(this);
    function->setObjectName(QStringLiteral("functionButton"));
    paramSwitch = PanelButton(this, UiText(kTextParamSwitch));
    outN = new ComboBox(this);
    outN->setFont(QFont(QStringLiteral("SimHei"), 20));
    // The item's index is the output group itself, 0 as a dash and 1 to 8 as N1 to N8, so a stored
    // group can be passed straight to setCurrentIndex.
    for (int group = 0; group < 9; ++group) {
        outN->addItem(group == 0 ? QStringLiteral("-") : QStringLiteral("N%1").arg(group));
    }
    roiSwitch = PanelButton(this, UiText(kTextRoiSwitch));
    part = PanelButton(this);
    for (QPushButton*& step : steps) {
        step = PanelButton(this);
        AutoRepeat(step);
    }
    // Up, down, left, right: the offsets in connectPanel follow the same order.
    const int moveTexts[4] = {kTextMoveU, kTextMoveD, kTextMoveL, kTextMoveR};
    for (int i = 0; i < 4; ++i) {
        moves[i] = PanelButton(this, UiText(moveTexts[i]));
        AutoRepeat(moves[i]);
    }
    moveMode = PanelButton(this, UiText(kTextHideSet));
    // The panel spans the whole view, so it must not paint a background over the picture.
    setAttribute(Qt::WA_NoSystemBackground);
}

CameraView::CameraView(int cameraIndex, QWidget* parent) : QWidget(parent), m_camera(cameraIndex) {
    setObjectName(QStringLiteral("cameraView%1").arg(cameraIndex));
    // paintEvent fills the whole widget itself, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(160, 120);
    // Move events then arrive only while a button is held.
    setMouseTracking(false);
    // Must exist before connectPanel() below, which connects its controls.
    m_panel = new RegionParamPanel(this);
    m_panel->hide();
    m_prompts = KitPrompts(this);
    connect(&m_blinkTimer, &QTimer::timeout, this, [this] {
        m_blinkOn = !m_blinkOn;
        update();
    });
    connectPanel();
}

CameraView::~CameraView() = default;

void CameraView::setImage(const QImage& image) {
    m_image = image;
    // An invalid key makes paintEvent scale the new picture.
    m_scaledKey = -1;
    update();
}

// The former station is disconnected first, or its frames would still land in this view. A null
// station just detaches: the last picture stays up.
void CameraView::attachStation(CameraStation* station) {
    if (m_station) {
        disconnect(m_station, nullptr, this, nullptr);
    }
    m_station = station;
    // Results of another camera's frames do not belong here.
    showResult(ShownResult());
    if (station) {
        connect(station, &CameraStation::repaintRequested, this, [this] {
            // Asked at each repaint request, so a view that shows a stored picture ignores new
            // frames without being disconnected.
            if (m_followStation) {
                showStationFrame();
            }
        });
        showStationFrame();
    }
}

// Reads the display buffer as rows without padding, w * 4 bytes long in colour and w bytes in
// grey. Without a station or before its first frame nothing happens, and the former picture stays.
void CameraView::showStationFrame() {
    if (!m_station || m_station->imageWidth() <= 0 || m_station->frameLength() <= 0) {
        return;
    }
    const int w = m_station->imageWidth();
    const int h = m_station->imageHeight();
    const bool colour = m_station->colour();
    // A deep copy: the station reuses its buffer for the next frame.
    setImage(QImage(m_station->displayBuffer(), w, h, colour ? w * 4 : w,
                    colour ? QImage::Format_RGB32 : QImage::Format_Grayscale8)
                 .copy());
}

// Only the pointer is kept: the table must live as long as it is shown here, and a change inside
// it appears with the next repaint.
void CameraView::setRegions(const CameraRegionTable* table, int detection) {
    m_table = table;
    m_detection = detection;
    update();
}

void CameraView::setResults(const QVector<bool>& regionOk, const QVector<int>& values,
                            bool cameraOk, const QVector<QRect>& ngBoxes) {
    // -1 ties the results to no detection, so they pass the checks in the paint methods whichever
    // one is shown.
    m_resultDetection = -1;
    m_regionOk = regionOk;
    m_values = values;
    m_cameraOk = cameraOk;
    m_ngBoxes = ngBoxes;
    m_ngPixels.clear();
    update();
}

void CameraView::showResult(const ShownResult& result) {
    // Must come first: setResults resets the detection and clears the pixels that the next two
    // lines fill in.
    setResults(result.regionOk, result.values, result.cameraOk, result.ngBoxes);
    m_ngPixels = result.ngPixels;
    m_resultDetection = result.detection;
    // The blink starts only if it is not running, so a series of alarms does not restart its
    // rhythm. A bad result without alarm leaves it as it is; a good one, or one without a
    // detection, ends it.
    if (result.alarm) {
        if (!blinking()) {
            startAlarmBlink();
        }
    } else if (result.cameraOk || result.detection < 0) {
        if (blinking()) {
            stopAlarmBlink();
        }
    }
}

void CameraView::startAlarmBlink(int periodMs) {
    // Starts lit, so the alarm shows at once and not after the first period.
    m_blinkOn = true;
    m_blinkTimer.start(periodMs);
    update();
}

void CameraView::stopAlarmBlink() {
    m_blinkTimer.stop();
    // Without this the red frame would stay if the timer stopped in its lit phase.
    m_blinkOn = false;
    update();
}

void CameraView::setScreenMode(int mode) {
    m_screenMode = mode;
    update();
}

void CameraView::setShowRegionsOnLive(bool on) {
    m_showRegionsOnLive = on;
    update();
}

// An open session outranks the screen mode. Without one, kScreenResult falls to the default and
// draws the regions.
bool CameraView::regionsDrawn() const {
    if (m_session) {
        return true;
    }
    switch (m_screenMode) {
        case kScreenNormal:
            return m_showRegionsOnLive;
        case kScreenNgAlarm:
            return m_followStation;  // over the live picture, not over a stored one
        case kScreenAreaSettings:
            return false;  // a stored or live picture to look at, nothing edited
        default:
            return true;
    }
}

bool CameraView::regionDrawn(int region) const {
    if (!m_session) {
        // The anchor of the position search is not a judged region.
        return !(m_table && m_table->function[m_detection][region] == kFuncPosition);
    }
    // Nothing selected gives -1 and all regions are drawn. With region 2 selected, the others
    // disappear so that they do not clutter the work, unless the move mode is All, where they move
    // together.
    const int selected = m_session->selectedShape() ? m_session->selected() : -1;
    return selected < 0 || selected == region ||
           m_session->moveMode() == RoiEditSession::MoveMode::All;
}

// Kept as a pointer, so the transform must outlive its use here; fit() reads offset and zoom from
// it at each call.
void CameraView::setTransform(const ViewTransform* transform) {
    m_transform = transform;
    update();
}

// Worked out anew at each call, so a resize, a new picture or a pan leaves no stale mapping
// behind.
PictureFit CameraView::fit() const {
    // Both zoom axes move together: one factor keeps the picture's proportions.
    return m_transform ? PictureFit(size(), m_image.size(),
                                    QPointF(m_transform->offsetX(), m_transform->offsetY()),
                                    m_transform->zoomX())
                       : PictureFit(size(), m_image.size());
}

QPoint CameraView::toImage(const QPoint& p) const {
    return fit().toImage(p);
}

QPointF CameraView::toWidget(const QPointF& p) const {
    return fit().toWidget(p);
}

// A session brings its own table and detection. Passing null ends the editing but leaves both as
// they were, so the caller has to name the regions to show next through setRegions. The preview
// goes in either case, as it belonged to the former session.
void CameraView::setEditSession(RoiEditSession* session) {
    m_session = session;
    clearPreview();
    if (session) {
        m_table = &session->table();
        m_detection = session->detection();
    }
    refreshPanel();
    update();
}

void CameraView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_scaledKey = -1;
    // The rows are placed from the view's size and the picture's scale, and both have just
    // changed.
    refreshPanel();
}

// Paints from back to front: picture, ignore points, found pixels and regions with the origin at
// the picture's corner, then legend, probe text and alarm frame in plain widget coordinates.
void CameraView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const PictureFit picture = fit();
    if (!m_image.isNull()) {
        // Scale once per frame and size; a repaint for an overlay change only blits.
        const QSize target = picture.pictureRect().size().toSize();
        if (m_scaledKey != m_image.cacheKey() || m_scaled.size() != target) {
            // The target already has the picture's proportions from fit(), so ignoring the aspect
            // ratio here distorts nothing.
            m_scaled = m_image.scaled(target, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                           .convertToFormat(QImage::Format_RGB32);
            m_scaledKey = m_image.cacheKey();
        }
        painter.drawImage(picture.topLeft(), m_scaled);
    }
    const float factor = float(picture.factor());
    // Only the offset goes into the painter. The scale is handed to the methods as a factor, which
    // keeps line widths and text at the same size on the screen at any zoom.
    painter.translate(picture.topLeft());
    if (m_session) {
        paintIgnorePoints(painter, factor, factor);
    }
    // These pixels flash in step with the red frame. They fit the live picture alone, so they are
    // left out over a stored one and while editing.
    if (m_blinkOn && m_followStation && !m_session) {
        paintFoundPixels(painter, factor, factor);
    }
    paintRegions(painter, factor, factor);
    painter.resetTransform();
    if (m_session) {
        paintLegend(painter);
    }
    // A negative value means that there is no point to show.
    if (m_transform && m_probeValue >= 0) {
        paintProbe(painter);
    }
    if (m_blinkOn) {
        painter.setPen(QPen(QColor(255, 0, 0), 8));
        painter.setBrush(Qt::NoBrush);
        // A pen 8 wide reaches 4 pixels to either side of its line, so the inset of 4 keeps the
        // whole frame inside the view.
        painter.drawRect(rect().adjusted(4, 4, -4, -4));
    }
}

// Expects the painter at the picture's top-left corner; sx and sy turn picture pixels into widget
// pixels. The preview and the squares follow after all regions, so no region's outline covers
// them.
void CameraView::paintRegions(QPainter& painter, float sx, float sy) {
    QFont font = painter.font();
    font.setPixelSize(16);
    painter.setFont(font);
    const CameraRegionTable* table = m_table;
    const int d = m_session ? m_session->detection() : m_detection;
    // Results of another detection say nothing about the regions shown.
    const bool resultsShown = m_resultDetection < 0 || m_resultDetection == d;
    // The detection is checked before it is used as an index into the table's arrays.
    if (table && d >= 0 && d < kMaxDetections && regionsDrawn()) {
        const int count = table->RegionCount(d);
        const int imageWidth = m_image.isNull() ? 0 : m_image.width();
        for (int i = 0; i < count; ++i) {
            const RoiShape* shape = table->Region(d, i);
            if (!shape || !regionDrawn(i)) {
                continue;
            }
            // A region without a verdict, because no result applies or the list is shorter, counts
            // as good and is drawn green.
            const bool ok = !resultsShown || i >= m_regionOk.size() || m_regionOk[i];
            // On the running picture no verdict is shown: the regions are only located.
            const QColor colour = m_screenMode == kScreenNormal && !m_session ? kRegionOnLive
                                  : ok                                        ? QColor(0, 255, 0)
                                                                              : QColor(255, 0, 0);
            painter.setPen(QPen(colour, 3));
            painter.setBrush(Qt::NoBrush);
            shape->drawScaled(painter, sx, sy);
            // "%1:%2/%3" (number, limit, value), short "%1:%2" when crowded or near the edge.
            const int value = previewShown() && i == m_previewRegion ? m_previewValue
                              : resultsShown && i < m_values.size()  ? m_values[i]
                                                                     : 0;
            // The 165 are picture pixels: in a picture 640 wide, a region starting at x 500 has
            // 140 left and gets the short form. Without a picture the width is 0, which also leads
            // to the short form.
            const bool shortLabel = count > 10 || (imageWidth - shape->rect.left()) < 165;
            const QString label =
                shortLabel
                    ? QStringLiteral("%1:%2").arg(i + 1).arg(value)
                    : QStringLiteral("%1:%2/%3").arg(i + 1).arg(LimitText(*table, d, i)).arg(value);
            QPoint anchor = shape->anchorPoint();
            // The label stands 26 pixels above the anchor unless that would push it out at the
            // top: a scaled y of 100 gives 74, while a scaled y of 20, being below 27, stays 20.
            QPointF at(anchor.x() * sx,
                       anchor.y() * sy - (anchor.y() * sy < kLabelHeight + 2 ? 0 : kPanelAbove));
            // A dark backing keeps the label readable on a bright mould.
            const QRectF box = painter.boundingRect(QRectF(at, QSizeF(400, kLabelHeight)),
                                                    Qt::AlignLeft | Qt::AlignVCenter, label);
            painter.fillRect(box.adjusted(-2, 0, 2, 0), QColor(0, 0, 0, 150));
            painter.setPen(colour);
            painter.drawText(QRectF(at, QSizeF(400, kLabelHeight)),
                             Qt::AlignLeft | Qt::AlignVCenter, label);
        }
        // The overlay has one pixel for each picture pixel of the region and is stretched here to
        // the shown scale.
        if (previewShown()) {
            painter.drawImage(QRectF(m_previewRect.x() * sx, m_previewRect.y() * sy,
                                     m_previewRect.width() * sx, m_previewRect.height() * sy),
                              m_preview);
        }
        if (m_session) {
            paintReferenceSquares(painter, sx, sy);
        }
    }
    // NG boxes: the blobs found in NG regions, over the live picture they were found in.
    if (resultsShown && (m_resultDetection < 0 || (m_followStation && !m_session))) {
        painter.setPen(QPen(QColor(255, 0, 0), 2));
        for (const QRect& box : m_ngBoxes) {
            painter.drawRect(
                QRectF(box.x() * sx, box.y() * sy, box.width() * sx, box.height() * sy));
        }
    }
    // The shape being drawn.
    if (m_session) {
        painter.setPen(QPen(QColor(0, 200, 255), 2, Qt::DashLine));
        if (const RoiShape* shape = m_session->shapeInProgress()) {
            shape->drawScaled(painter, sx, sy);
        }
        const QVector<QPoint>& polygon = m_session->polygonInProgress();
        if (!polygon.isEmpty()) {
            QPolygonF scaled;
            scaled.reserve(polygon.size());
            for (const QPoint& p : polygon) {
                scaled << QPointF(p.x() * sx, p.y() * sy);
            }
            // An open line: the polygon has no closing edge while points are still being added.
            painter.drawPolyline(scaled);
        }
    }
}

// Ignore points of the edited detection inside its regions' rectangles, cyan.
void CameraView::paintIgnorePoints(QPainter& painter, float sx, float sy) {
    if (!m_ignore || !m_table) {
        return;
    }
    const int d = m_session->detection();
    const QByteArray& points = m_ignore->buffer(d);
    const int w = m_ignore->width();
    const int h = m_ignore->height();
    // One byte for each pixel is needed, row after row. A shorter buffer, an empty one included,
    // would be read past its end below.
    if (points.size() < qint64(w) * h) {
        return;
    }
    for (int i = 0; i < m_table->RegionCount(d); ++i) {
        const RoiShape* shape = m_table->Region(d, i);
        if (!shape) {
            continue;
        }
        // Clipping keeps the start offset inside the buffer: top 10 and left 20 at a width of 640
        // start at byte 6420.
        const QRect r = shape->rect.normalized().intersected(QRect(0, 0, w, h));
        if (r.isEmpty()) {
            continue;
        }
        // The rectangle is a window in the larger buffer, so the full width w goes along as the
        // row length.
        const QImage overlay = MaskOverlay(
            reinterpret_cast<const uchar*>(points.constData()) + qsizetype(r.top()) * w + r.left(),
            w, r.size(), qRgb(0, 255, 255));
        if (!overlay.isNull()) {
            painter.drawImage(QRectF(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy),
                              overlay);
        }
    }
}

// Beside each defect region drawn, at its vertical centre: the filter size (blue, a quarter of
// the width left of the centre) and the alarm area (a square of that area, right of it), at the
// picture's scale so they compare with what the camera sees.
void CameraView::paintReferenceSquares(QPainter& painter, float sx, float sy) {
    const int d = m_session->detection();
    const RegionEditOptions& options = m_session->options();
    for (int i = 0; i < m_table->RegionCount(d); ++i) {
        const RoiShape* shape = m_table->Region(d, i);
        if (!shape || !regionDrawn(i) || m_table->function[d][i] != kFuncDefect) {
            continue;
        }
        // While the detailed parameters are hidden, the squares show the general values from the
        // options and not the region's own.
        const int filter = m_showAll ? m_table->paramA[d][i] : options.filterSize;
        const int area = m_showAll ? m_table->paramC[d][i] : options.area;
        const QRectF r = shape->rect.normalized();
        const QPointF centre = r.center();
        // Zero and negative values are drawn as one pixel. The filter size is a side length
        // already, whereas the area needs its root: 400 gives a side of 20.
        const qreal filterSide = qMax(1, filter);
        const qreal areaSide = qSqrt(qMax(1, area));
        painter.setPen(Qt::NoPen);
        painter.setBrush(kFilterColour);
        // A region 200 wide with its centre at x 300 gets the filter square around x 250 and the
        // area square around x 350.
        painter.drawRect(QRectF((centre.x() - r.width() / 4 - filterSide / 2) * sx,
                                (centre.y() - filterSide / 2) * sy, filterSide * sx,
                                filterSide * sy));
        painter.setBrush(kAreaColour);
        painter.drawRect(QRectF((centre.x() + r.width() / 4 - areaSide / 2) * sx,
                                (centre.y() - areaSide / 2) * sy, areaSide * sx, areaSide * sy));
        // A brush left set would fill the NG boxes that paintRegions draws next.
        painter.setBrush(Qt::NoBrush);
    }
}

// What the two squares stand for, bottom left while editing (above the move row when shown).
void CameraView::paintLegend(QPainter& painter) {
    // The panel covers the view from its origin, so the y of its button is also a y of the view.
    const int bottom = m_panel->isHidden() ? height() : m_panel->moveMode->y();
    QFont font = painter.font();
    font.setPixelSize(20);
    painter.setFont(font);
    const struct {
        QString label;
        QColor colour;
        int y;
    } rows[2] = {{QStringLiteral("%1 :").arg(UiText(kTextFilterSize)), kFilterColour, bottom - 80},
                 {QStringLiteral("%1 :").arg(UiText(kTextArea)), kAreaColour, bottom - 40}};
    // The squares in one column after the longer label (at 160 unless a language needs more).
    int labelWidth = 140;
    for (const auto& row : rows) {
        labelWidth = qMax(labelWidth, painter.fontMetrics().horizontalAdvance(row.label));
    }
    for (const auto& row : rows) {
        painter.setPen(row.colour);
        painter.drawText(QRect(10, row.y, labelWidth + 4, 25), Qt::AlignLeft | Qt::AlignVCenter,
                         row.label);
        painter.fillRect(QRect(10 + labelWidth + 10, row.y, 25, 25), row.colour);
    }
}

// The pixels each NG region found, red over the live picture they were found in.
void CameraView::paintFoundPixels(QPainter& painter, float sx, float sy) {
    const int d = m_session ? m_session->detection() : m_detection;
    // Pixels of another detection than the one shown are not drawn; -1 passes.
    if (m_resultDetection >= 0 && m_resultDetection != d) {
        return;
    }
    for (const ShownResult::FoundPixels& found : m_ngPixels) {
        const QRect& r = found.rect;
        painter.drawImage(QRectF(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy),
                          found.overlay);
    }
}

// The image point under the finger and its grey value, top left of the single-camera view.
void CameraView::paintProbe(QPainter& painter) {
    QFont font = painter.font();
    font.setPixelSize(18);
    painter.setFont(font);
    const QString text = QStringLiteral("(%1, %2)  %3")
                             .arg(m_probePoint.x())
                             .arg(m_probePoint.y())
                             .arg(m_probeValue);
    // Sized from the text, so longer coordinates still fit the backing.
    const QRect box(8, 8, painter.fontMetrics().horizontalAdvance(text) + 12, 28);
    painter.fillRect(box, QColor(0, 0, 0, 160));
    painter.setPen(QColor(0, 255, 255));
    painter.drawText(box, Qt::AlignCenter, text);
}

void CameraView::probe(const QPoint& viewPoint) {
    if (!m_transform) {
        return;
    }
    // Sent before the range check, so a touch on the black border beside the picture is reported
    // too.
    emit touched(QPointF(viewPoint));
    const QPoint p = toImage(viewPoint);
    if (m_image.isNull() || !m_image.rect().contains(p)) {
        m_probeValue = -1;
        return;
    }
    m_probePoint = p;
    // The grey value as the detection reads it (colour frames by their luminance).
    m_probeValue = m_image.format() == QImage::Format_Grayscale8
                       ? m_image.constScanLine(p.y())[p.x()]
                       : qGray(m_image.pixel(p));
    update();
}

void CameraView::mousePressEvent(QMouseEvent* event) {
    // Remembered for the release, which acts only if the left press began on this view.
    m_pressed = event->button() == Qt::LeftButton;
    m_lastDrag = event->pos();
    if (m_pressed) {
        probe(event->pos());
    }
    if (!m_session || !m_pressed) {
        return;
    }
    // The session works in picture pixels, so its shapes do not depend on zoom or window size.
    handleNotice(m_session->press(toImage(event->pos())));
    update();
}

void CameraView::mouseMoveEvent(QMouseEvent* event) {
    // In a move event button() names no button; the held ones are in buttons().
    const bool held = event->buttons() & Qt::LeftButton;
    if (!m_session) {
        // Zoomed in, a drag over the running or live picture pans it.
        if (m_pressed && held && m_transform && m_followStation &&
            m_transform->zoomX() > ViewTransform::kSnapBelow) {
            // Measured from the last move and not from the press, so the steps add up to the whole
            // drag.
            const QPoint delta = event->pos() - m_lastDrag;
            if (!delta.isNull()) {
                emit panned(QPointF(delta));
            }
        }
        // Kept up to date even when no pan is sent; otherwise the first pan would jump by the
        // distance moved before.
        m_lastDrag = event->pos();
    }
    if (held) {
        probe(event->pos());  // after the pan: the point now under the finger
    }
    if (!m_session) {
        return;
    }
    m_session->move(toImage(event->pos()), event->buttons() & Qt::LeftButton);
    update();
}

void CameraView::mouseReleaseEvent(QMouseEvent* event) {
    const bool pressed = m_pressed;
    // Cleared ahead of the returns below, so a later release cannot count this press again.
    m_pressed = false;
    if (!m_session) {
        // A tap is a press and a release on the view: the release of a press that only woke
        // the screen does nothing.
        if (pressed && event->button() == Qt::LeftButton && rect().contains(event->pos())) {
            emit click(m_camera);
        }
        return;
    }
    if (!pressed) {
        return;
    }
    // Taken before release(), which finishes the drag; afterwards the mode could no longer tell a
    // drag from a plain tap.
    const bool changed = m_session->dragMode() != RoiEditSession::DragMode::Idle;
    handleNotice(m_session->release());
    if (changed) {
        edited();
    }
    refreshPanel();
    update();
}

void CameraView::handleNotice(RoiEditSession::Notice notice) {
    switch (notice) {
        case RoiEditSession::Notice::RegionLimit:
            m_prompts.warn(UiText(kTextRegionLimit));
            break;
        case RoiEditSession::Notice::PolygonLimit:
            m_prompts.warn(UiText(kTextPolygonLimit));
            break;
        case RoiEditSession::Notice::CopyRequested:
            if (m_prompts.confirm(UiText(kTextCopyQuestion))) {
                // The copy reports a notice of its own, so it goes through this method again: a
                // full table brings the limit warning, and an added region counts as an edit.
                handleNotice(m_session->copyTo(m_session->lastTap()));
            }
            break;
        case RoiEditSession::Notice::Added:
            edited();
            break;
        default:
            break;
    }
}

// Common end of changes to shape, part or selection, all of which can move or relabel the panel.
// Slider changes go through setSelectedValue, which leaves the panel alone.
void CameraView::edited() {
    emit regionsEdited();
    refreshPanel();
    update();
}

// Takes the session's setter as a member pointer, so the three sliders and the output group share
// one path. The panel is not refreshed, because the control that was moved already shows the
// value; the preview is worked out again with it.
void CameraView::setSelectedValue(void (RoiEditSession::*setter)(int), int value) {
    if (m_session && m_session->selectedShape()) {
        (m_session->*setter)(value);
        emit regionsEdited();
        runPreview();
        update();
    }
}

// Does nothing without a selected region. Moves and steps pass false and need no new preview, as
// previewShown drops the old one once the region's rectangle has changed.
void CameraView::actOnSelected(const std::function<void(RoiEditSession&)>& action,
                               bool changesParameters) {
    if (m_session && m_session->selectedShape()) {
        action(*m_session);
        edited();
        // A new function or page changes what the preview finds.
        if (changesParameters) {
            runPreview();
        }
    }
}

// Plain one-level lambdas: GCC's sanitizer builds saw a null `this` in a lambda made by a generic
// lambda that captured it.
void CameraView::connectPanel() {
    RegionParamPanel* p = m_panel;
    connect(p->minSize, &Slider::valueChanged, this,
            [this](int v) { setSelectedValue(&RoiEditSession::setMinSize, v); });
    connect(p->sensitivity, &Slider::valueChanged, this,
            [this](int v) { setSelectedValue(&RoiEditSession::setSensitivity, v); });
    connect(p->area, &Slider::valueChanged, this,
            [this](int v) { setSelectedValue(&RoiEditSession::setArea, v); });
    // activated comes from the user's choice and not from setCurrentIndex, so refreshPanel can set
    // the list without writing back into the region.
    connect(p->outN, QOverload<int>::of(&QComboBox::activated), this,
            [this](int v) { setSelectedValue(&RoiEditSession::setOutputGroup, v); });
    connect(p->function, &QPushButton::clicked, this,
            [this] { actOnSelected([](RoiEditSession& s) { s.changeFunction(); }, true); });
    connect(p->paramSwitch, &QPushButton::clicked, this,
            [this] { actOnSelected([](RoiEditSession& s) { s.toggleParamPage(); }, false); });
    connect(p->roiSwitch, &QPushButton::clicked, this,
            [this] { actOnSelected([](RoiEditSession& s) { s.nextRegionAtTap(); }, false); });
    connect(p->part, &QPushButton::clicked, this,
            [this] { actOnSelected([](RoiEditSession& s) { s.nextPart(); }, false); });
    for (int i = 0; i < 4; ++i) {
        connect(p->steps[i], &QPushButton::clicked, this,
                [this, i] { actOnSelected([i](RoiEditSession& s) { s.stepPart(i); }, false); });
    }
    // Offsets in picture pixels, in the order of the panel's move buttons; y grows downwards, so
    // up is -1.
    const QPoint moves[4] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
        const QPoint m = moves[i];
        connect(p->moves[i], &QPushButton::clicked, this, [this, m] {
            actOnSelected([m](RoiEditSession& s) { s.moveBy(m.x(), m.y()); }, false);
        });
    }
    connect(p->moveMode, &QPushButton::clicked, this,
            [this] { actOnSelected([](RoiEditSession& s) { s.cycleMoveMode(); }, false); });
}

// Rebuilds the panel from the session: texts, ranges, values, places and the mask. It has to run
// after each change of selection, part, function, move mode or view size, because the controls do
// not follow the session by themselves. With nothing selected the panel is hidden.
void CameraView::refreshPanel() {
    RegionParamPanel* p = m_panel;
    const RoiShape* shape = m_session ? m_session->selectedShape() : nullptr;
    if (!shape) {
        p->hide();
        return;
    }
    const CameraRegionTable& t = m_session->table();
    const int d = m_session->detection();
    const int s = m_session->selected();
    const int fn = t.function[d][s];
    const bool second = m_session->secondParamPage();
    const FunctionSpec spec = SpecFor(fn, second);
    // Outside Single mode the sliders and the button row disappear, but the move row stays, and
    // with it the button that changes the mode again.
    const bool panelShown = m_session->moveMode() == RoiEditSession::MoveMode::Single;

    // Geometry: the panel covers the view; rows are placed under (or above) the region.
    p->setGeometry(rect());
    const int w = width();
    const PictureFit picture = fit();
    const qreal sy = picture.factor();
    const int rowH = 45;
    const int rowStep = 50;
    // A view 960 wide puts the sliders at x 320 with a width of 505.
    const int sliderX = qMin(400, w / 3);
    const int sliderW = qMax(200, qMin(w / 2 + 25, w - sliderX - 10));
    Slider* sliders[3] = {p->sensitivity, p->minSize, p->area};
    const SliderSpec specs[3] = {spec.sensitivity, spec.minSize, spec.area};
    const int values[3] = {m_session->sensitivityValue(), m_session->minSizeValue(),
                           m_session->areaValue()};
    // Sensitivity is offered whenever the function has it; the other two need m_showAll as well.
    bool shown[3] = {specs[0].label != 0, specs[1].label != 0 && m_showAll,
                     specs[2].label != 0 && m_showAll};
    // The extra row holds the buttons: three sliders make 4 rows, 200 pixels.
    const int rows = int(shown[0]) + int(shown[1]) + int(shown[2]) + 1;
    const int panelHeight = rows * rowStep;
    const qreal oy = picture.topLeft().y();
    // bottom() is the last row inside the rectangle, so 1 is added to reach its lower edge.
    int top = int((shape->rect.bottom() + 1) * sy + oy) + 5;
    // No room below means above. In a view 1000 high, 200 pixels of rows for a region from 300 to
    // 900 would end at 1105, past 990, so they start at 95.
    if (top + panelHeight > height() - 10) {
        top = int(shape->rect.top() * sy + oy) - panelHeight - 5;
    }
    // A region that nearly fills the view has no room on either side; the rows then lie over it
    // but stay in the view.
    top = qBound(0, top, qMax(0, height() - panelHeight));
    int y = top;
    for (int i = 0; i < 3; ++i) {
        sliders[i]->setVisible(panelShown && shown[i]);
        if (!shown[i]) {
            continue;
        }
        // Setting range and value can emit valueChanged, which would write into the region and run
        // a preview. The slider and its inner track are both silenced for that reason.
        const QSignalBlocker block(sliders[i]);
        const QSignalBlocker blockTrack(sliders[i]->track());
        sliders[i]->configure(UiText(specs[i].label), specs[i].minimum, specs[i].maximum, 1,
                              values[i]);
        sliders[i]->setGeometry(sliderX, y, sliderW, rowH);
        y += rowStep;
    }
    // Button row: label, function, param switch, output group, ROI switch, then the part and
    // the four step buttons. Japanese texts need the wider switch buttons.
    const bool wide = g_languageIndex == 3;
    const int switchW = wide ? 180 : 120;
    const int shift = wide ? 60 : 0;
    const int stepsX = 510 + 2 * shift;
    // 510 + 384 + 93 makes 987 pixels, or 1107 with the wider switch buttons.
    const int rowWidth = stepsX + 96 * 4 + 93;
    // The row starts level with the sliders if it fits and otherwise moves left, at most to 0: a
    // view 1200 wide gives 208 instead of 400.
    const int x = qMax(0, qMin(sliderX, w - rowWidth - 5));
    // With one enabled function there is nothing to switch to.
    const bool manyFunctions = m_session->options().enabledCount() > 1;
    p->funcLabel->setVisible(panelShown && manyFunctions);
    p->function->setVisible(panelShown && manyFunctions);
    p->function->setText(RegionFunctionName(fn));
    p->funcLabel->setGeometry(x, y, 80, rowH);
    p->function->setGeometry(x + 83, y, 120, rowH);
    p->paramSwitch->setVisible(panelShown && (fn == kFuncSpot || fn == kFuncTemperature));
    p->paramSwitch->setGeometry(x + 206, y, switchW, rowH);
    // The groups are stored by region alone, without a detection index, and are offered for
    // detection 0 only.
    p->outN->setVisible(panelShown && d == 0 && m_showOutN);
    p->outN->setGeometry(x + 329 + shift, y, 50, rowH);
    p->outN->setCurrentIndex(t.outN[s]);
    p->roiSwitch->setVisible(panelShown);
    p->roiSwitch->setGeometry(x + 387 + shift, y, switchW, rowH);
    // Part button and the four step buttons.
    const int partIndex = m_session->partIndex();
    QString partText;
    // Chooses the texts of the step buttons. Parts 0 and 1 of a circle are its radii and step in
    // size; its centre, like a corner or a polygon point, moves in X and Y.
    bool radius = false;
    switch (shape->typeCode()) {
        case kShapeCircle:
            partText = UiText(partIndex == 0   ? kTextInnerR
                              : partIndex == 1 ? kTextOuterR
                                               : kTextCenter);
            radius = partIndex < 2;
            break;
        case kShapePolygon:
            partText = UiText(kTextPointN).arg(partIndex + 1).trimmed();
            break;
        default:
            partText = UiText(partIndex == 0 ? kTextTopLeft : kTextBottomRight);
            break;
    }
    p->part->setText(partText);
    p->part->setVisible(panelShown);
    p->part->setGeometry(x + stepsX, y, 93, rowH);
    // stepPart receives the button's index and not its text, so both lists must keep the order in
    // which the session takes 0 to 3.
    const char* radiusSteps[4] = {"+10", "+1", "-1", "-10"};
    const char* pointSteps[4] = {"Y -1", "X -1", "Y +1", "X +1"};
    for (int i = 0; i < 4; ++i) {
        p->steps[i]->setText(QLatin1String(radius ? radiusSteps[i] : pointSteps[i]));
        p->steps[i]->setVisible(panelShown);
        p->steps[i]->setGeometry(x + stepsX + 96 * (i + 1), y, 93, rowH);
    }
    // The move row at the bottom of the view.
    const int moveY = height() - 75 - 10;
    const int moveW = qMin(200, (w - 40) / 5);
    for (int i = 0; i < 4; ++i) {
        p->moves[i]->setGeometry(10 + (moveW + 5) * i, moveY, moveW, 60);
        p->moves[i]->show();
    }
    p->moveMode->setGeometry(10 + (moveW + 5) * 4, moveY, moveW + 20, 60);
    // Indexed by the session's move mode, so the order must follow that enum.
    const int modeTexts[3] = {kTextHideSet, kTextAllMove, kTextSingleDisplay};
    p->moveMode->setText(UiText(modeTexts[int(m_session->moveMode())]));
    p->moveMode->show();
    // Clicks outside the controls fall through to the view.
    QRegion controls;
    // Direct children only: the parts inside a slider lie within its rectangle, and their geometry
    // is relative to the slider, not to the panel.
    for (QWidget* child : p->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // isVisible() would not do here: while the panel itself is still hidden it is false for
        // all children, and the mask would come out empty.
        if (!child->isHidden()) {
            controls += child->geometry();
        }
    }
    p->setMask(controls);
    p->show();
    p->raise();
}

void CameraView::clearPreview() {
    // previewShown takes a negative region as no preview.
    m_previewRegion = -1;
    m_previewValue = 0;
    m_preview = QImage();
    m_previewRect = QRect();
}

bool CameraView::previewShown() const {
    // A preview belongs to the region as it was: another selection or a moved edge hides it.
    const RoiShape* shape = m_session ? m_session->selectedShape() : nullptr;
    // runPreview stored the rectangle clipped to the picture, so the present one is clipped the
    // same way before comparing. Otherwise a region reaching over the edge would never match its
    // own preview.
    return m_previewRegion >= 0 && shape && m_session->selected() == m_previewRegion &&
           shape->rect.intersected(QRect(QPoint(0, 0), m_image.size())) == m_previewRect;
}

// Cuts the selected region out of the shown picture, masks it with its shape less the ignore
// points and lets PreviewSpot judge the rest. The result becomes a cyan overlay and the value on
// the region's label. The former preview is cleared first, so each early return leaves none
// behind.
void CameraView::runPreview() {
    clearPreview();
    const RoiShape* shape = m_session ? m_session->selectedShape() : nullptr;
    if (!shape || m_image.isNull()) {
        return;
    }
    const CameraRegionTable& t = m_session->table();
    const int d = m_session->detection();
    const int s = m_session->selected();
    // The shown picture is the template (or, in colour, the frame): judged as grey like the
    // detection does.
    const QImage grey = m_image.convertToFormat(QImage::Format_Grayscale8);
    // The matrix borrows the pixels of grey, which must therefore live to the end of the method.
    // The cast satisfies the constructor; the pixels are only read.
    const cv::Mat image(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                        size_t(grey.bytesPerLine()));
    const QRect r = shape->rect.intersected(QRect(0, 0, image.cols, image.rows));
    if (r.isEmpty()) {
        return;
    }
    const cv::Rect cr(r.x(), r.y(), r.width(), r.height());
    const cv::Mat shapeMask = shape->mask();  // rect-sized, laid at the rect's top-left
    // The cut below is counted from the corner of the unclipped rectangle, so a mask of another
    // size could be cut outside its bounds.
    if (shapeMask.rows != shape->rect.height() || shapeMask.cols != shape->rect.width()) {
        return;
    }
    // For a region starting at x -5 the clipped part starts at 0, so the cut begins at mask column
    // 5. clone() keeps the change below out of any data the shape still shares.
    cv::Mat mask =
        shapeMask(cv::Rect(r.x() - shape->rect.x(), r.y() - shape->rect.y(), r.width(), r.height()))
            .clone();
    // Ignore points of another size would mark the wrong pixels, so they are left out and the
    // whole shape is previewed.
    if (m_ignore && m_ignore->width() == image.cols && m_ignore->height() == image.rows &&
        m_ignore->buffer(d).size() == image.cols * image.rows) {
        const cv::Mat ignored(image.rows, image.cols, CV_8UC1,
                              const_cast<char*>(m_ignore->buffer(d).constData()));
        // A byte other than 0 takes its pixel out of the judged area.
        mask.setTo(0, ignored(cr) != 0);
    }
    const SpotPreview preview =
        PreviewSpot(image(cr), mask, t.function[d][s], t.paramA[d][s], t.paramB[d][s], m_minSpot);
    if (!preview.shown) {
        // Nothing to show for this region: the repaint removes the former overlay.
        update();
        return;
    }
    m_preview = QImage(r.size(), QImage::Format_ARGB32);
    // A new QImage has undefined contents, and the loop below writes the found pixels only.
    m_preview.fill(Qt::transparent);
    for (int y = 0; y < preview.opened.rows; ++y) {
        const uchar* row = preview.opened.ptr<uchar>(y);
        auto* out = reinterpret_cast<QRgb*>(m_preview.scanLine(y));
        for (int x = 0; x < preview.opened.cols; ++x) {
            if (row[x] != 0) {
                out[x] = qRgb(0, 255, 255);
            }
        }
    }
    // Set last, when the overlay is complete: region and clipped rectangle are what previewShown
    // compares before the overlay and its value are drawn.
    m_previewRegion = s;
    m_previewValue = preview.value;
    m_previewRect = r;
    update();
}

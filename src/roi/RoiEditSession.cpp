/*
 * Turns touches and panel actions into changes to one camera's working region table. press()
 * decides what a touch means and stores it in m_drag, move() acts on that mode, and release() or
 * endPolygon() finishes the job. A finished drawing goes through appendShape(), which fits it into
 * the image, adds it to the table, gives it parameters and selects it. m_detection and m_selected
 * together index the table's per-region arrays, so the parameter methods first check that a region
 * is selected. An unfinished drawing lives only in m_newShape or m_polygon and reaches the table
 * when it is complete.
 */
#include "roi/RoiEditSession.h"

#include <algorithm>
#include <cstdlib>

#include "params/SystemParams.h"
#include "roi/IgnorePoints.h"
#include "roi/RoiCircle.h"
#include "roi/RoiGeometry.h"
#include "roi/RoiPolygon.h"
#include "roi/RoiRect.h"

// Takes a snapshot: the session keeps these values, so a later change to params does not reach an
// editor that is already open.
RegionEditOptions RegionEditOptions::fromParams(const SystemParams& params, bool thermalCamera,
                                                int width, int height) {
    RegionEditOptions o;
    o.functionEnabled[kFuncDefect] = params.defect_detection_enabled != 0;
    o.functionEnabled[kFuncSpot] = params.spot_detection_enabled != 0;
    o.functionEnabled[kFuncIgnore] = params.ignore_area_enabled != 0;
    // This switch is compared with one particular value; other non-zero settings leave the
    // function disabled.
    o.functionEnabled[kFuncPosition] = params.motion_correction == kMotionCorrectionOn;
    o.functionEnabled[kFuncBlackArea] = params.black_area_enabled != 0;
    o.functionEnabled[kFuncWhiteArea] = params.white_area_enabled != 0;
    o.functionEnabled[kFuncSimilarity] = params.similarity_enabled != 0;
    o.functionEnabled[kFuncWhiteCount] = params.white_count_enabled != 0;
    o.functionEnabled[kFuncTemperature] = params.temperature_alarm_enabled != 0 && thermalCamera;
    o.functionEnabled[kFuncAngleCorrection] = params.angle_correction != 0;
    o.filterSize = params.filter_size;
    o.area = params.alarm_area;
    o.width = width;
    o.height = height;
    return o;
}

int RegionEditOptions::enabledCount() const {
    return int(std::count(std::begin(functionEnabled), std::end(functionEnabled), true));
}

// The table is held by reference and must outlive the session, while the options are copied.
RoiEditSession::RoiEditSession(CameraRegionTable& working, const RegionEditOptions& options)
    : m_table(working), m_options(options) {}

RoiEditSession::~RoiEditSession() = default;

// An index out of range leaves the current detection, drawing and selection as they are.
void RoiEditSession::setDetection(int d) {
    if (d < 0 || d >= kMaxDetections) {
        return;
    }
    // This must run before m_detection changes, because clearSelection() finds the selected shape
    // through the old detection. Otherwise that shape would keep its selected flag and its index
    // would be applied to the new detection.
    cancelDrawing();
    m_detection = d;
}

void RoiEditSession::requestShape(RoiShapeType type, bool freehand) {
    m_copyArmed = false;
    // cancelDrawing() also resets m_requested and m_freehand, so the new request can only be
    // stored after it.
    cancelDrawing();
    m_requested = type;
    m_freehand = type == kShapePolygon && freehand;
}

bool RoiEditSession::isDrawingPolygon() const {
    return m_drawingPolygon;
}

// RoiShapeType(0) stands for no request, which makes press() fall through to selecting and
// dragging. An armed copy is not disarmed here.
void RoiEditSession::cancelDrawing() {
    m_newShape.reset();
    m_polygon.clear();
    m_drawingPolygon = false;
    m_requested = RoiShapeType(0);
    m_freehand = false;
    m_drag = DragMode::Idle;
    clearSelection();
}

// Callers treat a null result as nothing selected.
const RoiShape* RoiEditSession::selectedShape() const {
    return m_table.Region(m_detection, m_selected);
}

// A bad index keeps the existing selection. Otherwise the part index and parameter page start
// again from the beginning, since the new shape may have fewer parts or a function without a
// second page.
void RoiEditSession::select(int index) {
    if (index < 0 || index >= m_table.RegionCount(m_detection)) {
        return;
    }
    clearSelection();
    m_selected = index;
    m_table.regions[m_detection][size_t(index)]->setSelected(true);
    m_part = 0;
    m_secondPage = false;
}

// m_lastSelected is updated only if a shape was really selected, so repeated calls keep the
// remembered index that copyTo() falls back on. The move mode also ends with the selection.
void RoiEditSession::clearSelection() {
    if (RoiShape* shape = const_cast<RoiShape*>(selectedShape())) {
        shape->setSelected(false);
        m_lastSelected = m_selected;
    }
    m_selected = -1;
    m_moveMode = MoveMode::Single;
}

bool RoiEditSession::full() const {
    return m_table.RegionCount(m_detection) >= kMaxRegions;
}

void RoiEditSession::clampPoint(QPoint& p) const {
    p.setX(ClampCoordinate(p.x(), true, m_options.width, m_options.height));
    p.setY(ClampCoordinate(p.y(), false, m_options.width, m_options.height));
}

// Fits a shape into the permitted image area, either by shifting it (keepSize) or by clamping its
// edges or vertices one by one. Polygons need their own path because their rect is computed from
// the vertices: a correction made to rect alone would be lost at the next normalize().
void RoiEditSession::keepInside(RoiShape& shape, bool keepSize) const {
    const int W = m_options.width;
    const int H = m_options.height;
    if (auto* polygon = dynamic_cast<RoiPolygon*>(&shape)) {
        // The vertices may have been changed without updating rect, and the shift below is
        // measured from rect.
        polygon->normalize();
        if (keepSize) {
            QRect inside = polygon->rect;
            ClampRect(inside, W, H, true);
            const QPoint shift = inside.topLeft() - polygon->rect.topLeft();
            for (int i = 0; i < polygon->pointCount; ++i) {
                polygon->points[i] += shift;
            }
        }
        // The shift alone is not enough: rect.right() is one less than the greatest vertex x. With
        // W = 100 the shifted box may end at 97 while a vertex sits at 98, which this pass brings
        // to 97.
        for (int i = 0; i < polygon->pointCount; ++i) {
            clampPoint(polygon->points[i]);
        }
        polygon->normalize();
        return;
    }
    // For the other shapes rect is corrected first, and normalize() then brings the shape's own
    // values into line with it.
    ClampRect(shape.rect, W, H, keepSize);
    shape.normalize();
}

// The checks run in order of priority: an armed copy, a requested drawing, the selected shape,
// then the other regions. The first that applies consumes the touch.
RoiEditSession::Notice RoiEditSession::press(const QPoint& p) {
    m_drag = DragMode::Idle;
    if (m_copyArmed) {
        // Arming lasts for one tap. The unclamped point is kept in m_lastTap, so the caller can
        // pass it to copyTo() after confirmation.
        m_copyArmed = false;
        m_lastTap = p;
        return Notice::CopyRequested;
    }
    QPoint point = p;
    clampPoint(point);
    if (m_requested == kShapePolygon) {
        m_drag = DragMode::Drawing;
        m_drawingPolygon = true;
        // A freehand outline starts afresh at each press; move() adds the remaining points.
        if (m_freehand) {
            m_polygon.clear();
            m_polygon.append(point);
            return Notice::None;
        }
        // A tap close to the first vertex adds nothing, so no near-duplicate closing point is
        // stored. With the first vertex at (100, 100), a tap at (109, 95) is ignored and one at
        // (110, 100) is appended.
        if (!m_polygon.isEmpty() && std::abs(point.x() - m_polygon.first().x()) < 10 &&
            std::abs(point.y() - m_polygon.first().y()) < 10) {
            return Notice::None;
        }
        // The polygon holds one point more than it keeps: the tap after that one is refused.
        if (m_polygon.size() > kMaxPolygonPoints) {
            m_polygon.resize(kMaxPolygonPoints);
            return Notice::PolygonLimit;
        }
        m_polygon.append(point);
        return Notice::None;
    }
    if (m_requested == kShapeRect || m_requested == kShapeCircle) {
        m_newShape = CreateShapeForType(m_requested);
        m_newShape->rect = QRect(point, point);
        // Pressed means that no movement has followed yet. release() uses it to tell a plain tap
        // from a drawn shape.
        m_drag = DragMode::Pressed;
        return Notice::None;
    }
    m_last = point;
    if (RoiShape* shape = const_cast<RoiShape*>(selectedShape())) {
        int code = -1;
        // Handles are tested before the body because the two zones can overlap, and a touch there
        // should resize rather than move.
        if (shape->hitHandle(point, code)) {
            m_handle = code;
            m_drag = DragMode::Handle;
            return Notice::None;
        }
        if (shape->containsNear(point)) {
            m_drag = DragMode::Moving;
            return Notice::None;
        }
        // A touch outside the selected shape only deselects it; picking another region takes a
        // further press.
        clearSelection();
        return Notice::None;
    }
    // Where regions overlap, the lowest index wins. The tap is remembered so that
    // nextRegionAtTap() can step to the others, and Moving lets the same touch drag the region at
    // once.
    for (int i = 0; i < m_table.RegionCount(m_detection); ++i) {
        const RoiShape* shape = m_table.Region(m_detection, i);
        int code = -1;
        if (shape->containsNear(point) || shape->hitHandle(point, code)) {
            select(i);
            m_lastTap = point;
            m_drag = DragMode::Moving;
            return Notice::None;
        }
    }
    return Notice::None;
}

// Coordinates are clamped first, so a finger leaving the image still gives a usable point. Drawing
// ignores buttonHeld, but an existing region is moved or reshaped only while it is true.
void RoiEditSession::move(const QPoint& p, bool buttonHeld) {
    QPoint point = p;
    clampPoint(point);
    if (m_newShape && (m_drag == DragMode::Pressed || m_drag == DragMode::Drawing)) {
        m_drag = DragMode::Drawing;
        // The corner may pass left of or above the starting point; release() puts the edges in
        // order.
        m_newShape->rect.setBottomRight(point);
        return;
    }
    if (m_drawingPolygon && m_freehand && m_drag == DragMode::Drawing) {
        if (m_polygon.size() < kMaxPolygonPoints) {
            m_polygon.append(point);
        }
        return;
    }
    RoiShape* shape = const_cast<RoiShape*>(selectedShape());
    if (!shape || !buttonHeld) {
        return;
    }
    const QPoint delta = point - m_last;
    if (m_drag == DragMode::Moving) {
        // Small jitter is ignored without advancing m_last, so slow movement adds up: with steps
        // of one pixel, the third step gives a delta of 3 and moves the shape.
        if (std::abs(delta.x()) < 3 && std::abs(delta.y()) < 3) {
            return;
        }
        if (shape->typeCode() == kShapePolygon) {
            // A polygon step that would enter the margin is refused as a whole, which preserves
            // its outline. The limit is W - 4 because rect.right() is one less than the greatest
            // x: for W = 640, right() = 636 means a vertex at 637, which is W - 3. m_last stays
            // put, so the polygon catches up once the finger returns.
            const QRect moved = shape->rect.translated(delta);
            if (moved.left() <= 2 || moved.top() <= 2 || moved.right() > m_options.width - 4 ||
                moved.bottom() > m_options.height - 4) {
                return;
            }
            shape->translate(delta.x(), delta.y(), m_options.width, m_options.height);
            shape->normalize();
        } else {
            shape->translate(delta.x(), delta.y(), m_options.width, m_options.height);
            keepInside(*shape, true);
        }
        m_last = point;
    } else if (m_drag == DragMode::Handle) {
        shape->dragHandle(m_handle, m_last, point);
        // Size may change here, so edges are clamped separately instead of pushing the whole shape
        // back.
        keepInside(*shape, false);
        m_last = point;
    }
}

// Finishes whatever press() began. A click-by-click polygon is left open, since its vertices come
// from separate taps and endPolygon() closes it.
RoiEditSession::Notice RoiEditSession::release() {
    const DragMode drag = m_drag;
    m_drag = DragMode::Idle;
    if (m_newShape) {
        // Moving the shape out clears m_newShape on each path below, including those that discard
        // the drawing.
        std::unique_ptr<RoiShape> shape = std::move(m_newShape);
        m_requested = RoiShapeType(0);
        if (drag == DragMode::Pressed) {
            return Notice::None;
        }
        QRect r = shape->rect.normalized();
        // Both sides must reach the minimum. A drag from x = 100 to 110 spans 10 and is dropped;
        // one to 111 spans 11 and passes.
        if (r.right() - r.left() < kMinShapeSize || r.bottom() - r.top() < kMinShapeSize) {
            return Notice::Dropped;
        }
        shape->rect = r;
        return appendShape(std::move(shape));
    }
    if (m_drawingPolygon && m_freehand) {
        return finishPolygon(kMinFreehandPoints);
    }
    if (drag == DragMode::Moving || drag == DragMode::Handle) {
        if (RoiShape* shape = const_cast<RoiShape*>(selectedShape())) {
            shape->normalize();
        }
    }
    return Notice::None;
}

// Freehand outlines are excluded because release() closes them.
RoiEditSession::Notice RoiEditSession::endPolygon() {
    if (!m_drawingPolygon || m_freehand) {
        return Notice::None;
    }
    return finishPolygon(3);
}

RoiEditSession::Notice RoiEditSession::finishPolygon(int minimumPoints) {
    // The points are copied out first so that the drawing state can be reset in one place, whether
    // the polygon is kept or dropped.
    QVector<QPoint> points = m_polygon;
    m_polygon.clear();
    m_drawingPolygon = false;
    m_requested = RoiShapeType(0);
    m_freehand = false;
    m_drag = DragMode::Idle;
    if (points.size() < minimumPoints) {
        return Notice::Dropped;
    }
    // press() can let the list grow one point beyond the limit, and that extra point is cut here.
    if (points.size() > kMaxPolygonPoints) {
        points.resize(kMaxPolygonPoints);
    }
    auto polygon = std::make_unique<RoiPolygon>(points.size(), points.constData());
    polygon->normalize();
    return appendShape(std::move(polygon));
}

// Takes ownership of the shape; if the table is full or refuses it, the shape is destroyed and the
// selection stays unchanged.
RoiEditSession::Notice RoiEditSession::appendShape(std::unique_ptr<RoiShape> shape) {
    if (full()) {
        return Notice::RegionLimit;
    }
    keepInside(*shape, false);
    // The count before the addition is the index of the appended region. The function and zeros
    // passed below are provisional, as initialiseNewRegion() overwrites them.
    const int index = m_table.RegionCount(m_detection);
    if (!m_table.AddRegion(m_detection, std::move(shape), kFuncDefect, 0, 0, 0)) {
        return Notice::RegionLimit;
    }
    initialiseNewRegion(index);
    select(index);
    return Notice::Added;
}

// A later region inherits function and parameters from the one before it, so a series of similar
// regions needs setting up once. The first region has no predecessor and takes the first enabled
// candidate in the listed order, or kFuncDefect if none is enabled.
void RoiEditSession::initialiseNewRegion(int index) {
    const int d = m_detection;
    if (index > 0) {
        m_table.paramA[d][index] = m_table.paramA[d][index - 1];
        m_table.paramB[d][index] = m_table.paramB[d][index - 1];
        m_table.paramC[d][index] = m_table.paramC[d][index - 1];
        m_table.function[d][index] = m_table.function[d][index - 1];
    } else {
        int function = kFuncDefect;
        for (int candidate : {kFuncSpot, kFuncBlackArea, kFuncWhiteArea, kFuncSimilarity,
                              kFuncWhiteCount, kFuncTemperature}) {
            if (m_options.enabled(candidate)) {
                function = candidate;
                break;
            }
        }
        m_table.SetRegionFunction(d, index, function, m_options.filterSize, m_options.area);
        // A new region starts from these values where they differ from a function change.
        if (function == kFuncWhiteCount) {
            m_table.paramA[d][index] = 5;
            m_table.paramB[d][index] = 128;
            m_table.paramC[d][index] = 1;
        } else if (function == kFuncTemperature) {
            m_table.paramA[d][index] = 90;
            m_table.paramB[d][index] = 65616;
            m_table.paramC[d][index] = 1310840;
        }
    }
    // outN is indexed by region alone and belongs to detection 0, so other detections must not
    // write to it. The output group is not inherited: a new region starts at 0.
    if (d == 0) {
        m_table.outN[index] = 0;
    }
}

void RoiEditSession::nextRegionAtTap() {
    const int n = m_table.RegionCount(m_detection);
    for (int step = 1; step <= n; ++step) {
        // The search starts after the selection and wraps round: with three regions and index 2
        // selected it tries 0, then 1. With no selection it starts at 0, and with no regions the
        // loop never reaches the modulo.
        const int i = (std::max(m_selected, -1) + step) % n;
        if (i == m_selected) {
            continue;
        }
        const RoiShape* shape = m_table.Region(m_detection, i);
        int code = -1;
        if (shape->containsNear(m_lastTap) || shape->hitHandle(m_lastTap, code)) {
            m_newShape.reset();
            m_polygon.clear();
            m_drawingPolygon = false;
            m_requested = RoiShapeType(0);
            select(i);
            return;
        }
    }
}

// Tries the codes after the current one in a circle and takes the first that is enabled and
// assignable. The last step returns to the current code, so if that is the sole choice it is
// applied again.
void RoiEditSession::changeFunction() {
    if (m_selected < 0) {
        return;
    }
    const int current = m_table.function[m_detection][m_selected];
    for (int step = 1; step <= kFuncAngleCorrection + 1; ++step) {
        const int code = (current + step) % (kFuncAngleCorrection + 1);
        if (code == kFuncNotAssignable || !m_options.enabled(code)) {
            continue;
        }
        m_table.SetRegionFunction(m_detection, m_selected, code, m_options.filterSize,
                                  m_options.area);
        break;
    }
    m_secondPage = false;
}

// Only these two functions pack two values into one parameter and so need a second page.
void RoiEditSession::toggleParamPage() {
    if (m_selected < 0) {
        return;
    }
    const int function = m_table.function[m_detection][m_selected];
    if (function == kFuncSpot || function == kFuncTemperature) {
        m_secondPage = !m_secondPage;
    }
}

namespace {
// Replaces one half of a packed parameter and carries the other over unchanged.
int WithTemperatureHalf(int packed, bool high, int value) {
    return high ? PackTemperatureParam(value, TemperatureLow(packed))
                : PackTemperatureParam(TemperatureHigh(packed), value);
}
}  // namespace

void RoiEditSession::setMinSize(int value) {
    if (m_selected < 0) {
        return;
    }
    int& a = m_table.paramA[m_detection][m_selected];
    switch (m_table.function[m_detection][m_selected]) {
        case kFuncSpot:
            // Each packed grey value is limited to 0 ... 255 before packing: 300 entered on the
            // first page is stored as a minimum of 255, and the maximum is kept.
            value = std::clamp(value, 0, 255);
            a = m_secondPage ? PackSpotGray(SpotMinGray(a), value)
                             : PackSpotGray(value, SpotMaxGray(a));
            break;
        case kFuncTemperature:
            a = WithTemperatureHalf(a, m_secondPage, value);
            break;
        default:
            a = value;
    }
}

// Only the temperature function packs paramB, so for spot detection the page makes no difference
// here. setArea() treats paramC the same way.
void RoiEditSession::setSensitivity(int value) {
    if (m_selected < 0) {
        return;
    }
    int& b = m_table.paramB[m_detection][m_selected];
    b = m_table.function[m_detection][m_selected] == kFuncTemperature
            ? WithTemperatureHalf(b, m_secondPage, value)
            : value;
}

void RoiEditSession::setArea(int value) {
    if (m_selected < 0) {
        return;
    }
    int& c = m_table.paramC[m_detection][m_selected];
    c = m_table.function[m_detection][m_selected] == kFuncTemperature
            ? WithTemperatureHalf(c, m_secondPage, value)
            : value;
}

namespace {
// Reads back what the setters store, using the same page rule. spotField is true only for paramA,
// the one parameter that spot detection packs.
int PageValue(int function, int packed, bool secondPage, bool spotField) {
    if (function == kFuncTemperature) {
        return secondPage ? TemperatureHigh(packed) : TemperatureLow(packed);
    }
    if (function == kFuncSpot && spotField) {
        return secondPage ? SpotMaxGray(packed) : SpotMinGray(packed);
    }
    return packed;
}
}  // namespace

int RoiEditSession::minSizeValue() const {
    if (m_selected < 0) {
        return 0;
    }
    return PageValue(m_table.function[m_detection][m_selected],
                     m_table.paramA[m_detection][m_selected], m_secondPage, true);
}

int RoiEditSession::sensitivityValue() const {
    if (m_selected < 0) {
        return 0;
    }
    return PageValue(m_table.function[m_detection][m_selected],
                     m_table.paramB[m_detection][m_selected], m_secondPage, false);
}

int RoiEditSession::areaValue() const {
    if (m_selected < 0) {
        return 0;
    }
    return PageValue(m_table.function[m_detection][m_selected],
                     m_table.paramC[m_detection][m_selected], m_secondPage, false);
}

// A group outside 0 ... 8, or a call for another detection, is ignored without notice.
void RoiEditSession::setOutputGroup(int group) {
    if (m_detection == 0 && m_selected >= 0 && group >= 0 && group <= 8) {
        m_table.outN[m_selected] = group;
    }
}

void RoiEditSession::nextPart() {
    if (const RoiShape* shape = selectedShape()) {
        // The part index wraps round, so a circle's three parts go 0, 1, 2, 0. The count is tested
        // first because a shape with no parts would cause a modulo by zero.
        m_part = shape->partCount() > 0 ? (m_part + 1) % shape->partCount() : 0;
    }
}

void RoiEditSession::stepPart(int direction) {
    RoiShape* shape = const_cast<RoiShape*>(selectedShape());
    if (!shape) {
        return;
    }
    shape->nudgePart(m_part, direction, m_options.width, m_options.height);
    // For a polygon, nudgePart() changes only the vertex, so rect has to be rebuilt here.
    shape->normalize();
}

// A selection is required even when all regions move. Each shape is kept inside separately, so one
// at the border stops while the others go on and their spacing changes.
void RoiEditSession::moveBy(int dx, int dy) {
    if (m_selected < 0) {
        return;
    }
    auto moveOne = [&](RoiShape& shape) {
        shape.translate(dx, dy, m_options.width, m_options.height);
        keepInside(shape, true);
    };
    if (m_moveMode == MoveMode::All) {
        for (auto& shape : m_table.regions[m_detection]) {
            moveOne(*shape);
        }
    } else {
        moveOne(*m_table.regions[m_detection][size_t(m_selected)]);
    }
}

void RoiEditSession::cycleMoveMode() {
    if (m_selected < 0) {
        return;
    }
    m_moveMode = MoveMode((int(m_moveMode) + 1) % 3);
}

RoiEditSession::Notice RoiEditSession::copyTo(const QPoint& p) {
    // The fallback matters because a touch outside the region may have deselected it before the
    // copy was made.
    const int source = m_selected >= 0 ? m_selected : m_lastSelected;
    const RoiShape* original = m_table.Region(m_detection, source);
    if (!original) {
        return Notice::None;
    }
    if (full()) {
        return Notice::RegionLimit;
    }
    std::unique_ptr<RoiShape> copy = CloneShape(*original);
    // The shift carries the original's centre to p. Polygons apply it to their vertices; other
    // shapes need only their rect moved, as keepInside() ends with normalize().
    const QPoint shift = p - original->rect.center();
    if (auto* polygon = dynamic_cast<RoiPolygon*>(copy.get())) {
        for (int i = 0; i < polygon->pointCount; ++i) {
            polygon->points[i] += shift;
        }
        polygon->normalize();
    } else {
        copy->rect.translate(shift);
    }
    keepInside(*copy, true);
    copy->setSelected(false);
    const int d = m_detection;
    const int a = m_table.paramA[d][source];
    const int b = m_table.paramB[d][source];
    const int c = m_table.paramC[d][source];
    const int function = m_table.function[d][source];
    const int group = m_table.outN[source];
    const int index = m_table.RegionCount(d);
    if (!m_table.AddRegion(d, std::move(copy), function, a, b, c)) {
        return Notice::RegionLimit;
    }
    if (d == 0) {
        m_table.outN[index] = group;
    }
    select(index);
    return Notice::Added;
}

bool RoiEditSession::deleteSelected(IgnorePoints* ignore) {
    if (m_selected < 0) {
        return false;
    }
    const int index = m_selected;
    clearSelection();
    // clearSelection() has just stored this index as the last selected one. It must be forgotten,
    // or copyTo() could later copy whichever region then holds that index.
    m_lastSelected = -1;
    m_table.DeleteRegion(m_detection, index, ignore);
    return true;
}

void RoiEditSession::deleteAll(IgnorePoints* ignore) {
    cancelDrawing();
    m_lastSelected = -1;
    // Deleting from the end keeps the remaining indices valid. No ignore points are passed because
    // the whole bitmap of this detection is cleared and saved once below, including points outside
    // the regions.
    for (int i = m_table.RegionCount(m_detection) - 1; i >= 0; --i) {
        m_table.DeleteRegion(m_detection, i, nullptr);
    }
    if (ignore) {
        ignore->buffer(m_detection).fill(0);
        ignore->Save(m_detection);
    }
}

#pragma once

#include <QPoint>
#include <QVector>
#include <memory>

#include "roi/CameraRegionTable.h"
#include "roi/RoiShape.h"

class IgnorePoints;
struct SystemParams;

// What the editor needs to know of the plant's settings: which region functions may be chosen,
// the global defect defaults and the image size. Built once when editing starts.
struct RegionEditOptions {
    bool functionEnabled[kFuncAngleCorrection + 1] = {};
    int filterSize = 3;
    int area = 100;
    int width = 0;
    int height = 0;

    // Functions follow their switches; the temperature alarm also needs a thermal camera.
    static RegionEditOptions fromParams(const SystemParams& params, bool thermalCamera, int width,
                                        int height);
    bool enabled(int function) const {
        return function >= 0 && function <= kFuncAngleCorrection && functionEnabled[function];
    }
    // More than one function to choose from (the function button is shown only then).
    int enabledCount() const;
};

// The region editor of one camera without a widget: it changes the working region table of a
// camera station (the committed one is never touched) from touches in image coordinates. The
// view maps widget points to image points, paints the state shown here and shows the messages
// the results ask for.
class RoiEditSession {
  public:
    enum class DragMode { Idle = 0, Drawing = 1, Moving = 2, Handle = 3, Pressed = 5 };
    enum class MoveMode { Single = 0, SingleWithoutPanel = 1, All = 2 };
    // What a touch or an action asks the screen to show.
    enum class Notice {
        None,
        RegionLimit,   // "The total number of area is limited ..." (50 regions)
        PolygonLimit,  // "Note: The polygon area with up to 20 vertices!"
        Added,         // a new region was appended and selected
        Dropped,       // a shape too small or with too few points was discarded
        CopyRequested  // a tap placed an armed copy: confirm, then copyTo(lastTap())
    };
    static constexpr int kMinShapeSize = 11;
    static constexpr int kMinFreehandPoints = 6;
    static constexpr int kMaxPolygonPoints = 8095;

    RoiEditSession(CameraRegionTable& working, const RegionEditOptions& options);
    ~RoiEditSession();

    // The detection being edited; changing it drops any drawing and the selection.
    void setDetection(int d);
    int detection() const { return m_detection; }
    const RegionEditOptions& options() const { return m_options; }
    CameraRegionTable& table() { return m_table; }

    // Drawing requests from the area-settings menu (kShapeRect, kShapeCircle, kShapePolygon).
    void requestShape(RoiShapeType type, bool freehand);
    RoiShapeType requestedShape() const { return m_requested; }
    bool freehand() const { return m_freehand; }
    bool isDrawingPolygon() const;
    // Ends any drawing in progress and deselects.
    void cancelDrawing();
    void armCopy() { m_copyArmed = true; }
    void disarmCopy() { m_copyArmed = false; }
    bool copyArmed() const { return m_copyArmed; }

    // Touches in image coordinates.
    Notice press(const QPoint& p);
    void move(const QPoint& p, bool buttonHeld = true);
    Notice release();
    // The "End Polygon" action: closes a click-by-click polygon of at least 3 points.
    Notice endPolygon();

    // Selection.
    int selected() const { return m_selected; }
    const RoiShape* selectedShape() const;
    void select(int index);
    void clearSelection();
    // "ROI Switch": the next region after the selected one that contains the last tap point.
    void nextRegionAtTap();

    // Parameter panel.
    void changeFunction();
    bool secondParamPage() const { return m_secondPage; }
    void toggleParamPage();
    void setMinSize(int value);      // paramA (packed by page for functions 1 and 9)
    void setSensitivity(int value);  // paramB (function 9: low or high half by page)
    void setArea(int value);         // paramC (function 9: low or high half by page)
    void setOutputGroup(int group);  // outN, detection 0 only
    // Slider values of the selected region on the current page.
    int minSizeValue() const;
    int sensitivityValue() const;
    int areaValue() const;

    // Step and move buttons.
    int partIndex() const { return m_part; }
    void nextPart();
    void stepPart(int direction);  // 0 "+10", 1 "+1", 2 "-1", 3 "-10" (nudgePart directions)
    void moveBy(int dx, int dy);   // the selected region, or all in MoveMode::All
    MoveMode moveMode() const { return m_moveMode; }
    void cycleMoveMode();

    // Copy (the caller confirmed): a copy of the selected (or last selected) region centred at p.
    Notice copyTo(const QPoint& p);
    // Deletions clear the ignore points under the removed shapes and save the bitmap.
    bool deleteSelected(IgnorePoints* ignore);
    void deleteAll(IgnorePoints* ignore);

    // Drawing state for painting.
    const RoiShape* shapeInProgress() const { return m_newShape.get(); }
    const QVector<QPoint>& polygonInProgress() const { return m_polygon; }
    DragMode dragMode() const { return m_drag; }
    QPoint lastTap() const { return m_lastTap; }

  private:
    bool full() const;
    void initialiseNewRegion(int index);
    Notice appendShape(std::unique_ptr<RoiShape> shape);
    Notice finishPolygon(int minimumPoints);
    void keepInside(RoiShape& shape, bool keepSize) const;
    void clampPoint(QPoint& p) const;

    CameraRegionTable& m_table;
    RegionEditOptions m_options;
    int m_detection = 0;
    int m_selected = -1;
    int m_lastSelected = -1;
    int m_part = 0;
    bool m_secondPage = false;
    MoveMode m_moveMode = MoveMode::Single;
    DragMode m_drag = DragMode::Idle;
    RoiShapeType m_requested = RoiShapeType(0);
    bool m_freehand = false;
    bool m_copyArmed = false;
    std::unique_ptr<RoiShape> m_newShape;
    QVector<QPoint> m_polygon;
    bool m_drawingPolygon = false;
    int m_handle = -1;
    QPoint m_last;
    QPoint m_lastTap;
};

/*
 * Creates, clones and compares shapes by type code and JSON form, so a property that toJson()
 * leaves out is neither compared nor copied.
 */
#include "roi/ROIInterface.h"

#include "roi/Circle.h"
#include "roi/ClustomRect.h"
#include "roi/RePolygon.h"

bool ROIInterface::sameAs(const ROIInterface& other) const {
    if (other.typeCode() != typeCode()) {
        return false;
    }
    QJsonObject mine;
    QJsonObject theirs;
    toJson(mine);
    other.toJson(theirs);
    return mine == theirs;
}

ROIInterface* CreateShapeForType(int shapeType) {
    switch (shapeType) {
        case kShapePolygon:
            return new RePolygon;
        case kShapeCircle:
            return new Circle;
        // Every other code, known or not, gives a rectangle, so the result is never null.
        default:
            return new ClustomRect;
    }
}

ROIInterface* CloneShape(const ROIInterface& shape) {
    QJsonObject json;
    shape.toJson(json);
    ROIInterface* copy = CreateShapeForType(shape.typeCode());
    copy->fromJson(json);
    copy->normalize();
    return copy;
}

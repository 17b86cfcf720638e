/*
 * Creates, compares and copies shapes through their type code and JSON form, so those operations
 * need no geometry code of their own.
 */
#include "roi/RoiShape.h"

#include "roi/RoiCircle.h"
#include "roi/RoiPolygon.h"
#include "roi/RoiRect.h"

bool RoiShape::sameAs(const RoiShape& other) const {
    if (other.typeCode() != typeCode()) {
        return false;
    }
    QJsonObject mine;
    QJsonObject theirs;
    // RoiRect writes no selection flag, so selecting a rectangle does not make it differ.
    toJson(mine);
    other.toJson(theirs);
    return mine == theirs;
}

std::unique_ptr<RoiShape> CreateShapeForType(int shapeType) {
    switch (shapeType) {
        case kShapePolygon:
            return std::make_unique<RoiPolygon>();
        case kShapeCircle:
            return std::make_unique<RoiCircle>();
        default:
            return std::make_unique<RoiRect>();
    }
}

std::unique_ptr<RoiShape> CloneShape(const RoiShape& shape) {
    QJsonObject json;
    shape.toJson(json);
    std::unique_ptr<RoiShape> copy = CreateShapeForType(shape.typeCode());
    copy->fromJson(json);
    // Rebuilds geometry the JSON omits, such as a polygon's bounding box.
    copy->normalize();
    return copy;
}

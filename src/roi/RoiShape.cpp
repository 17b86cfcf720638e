#include "roi/RoiShape.h"

#include "roi/RoiCircle.h"
#include "roi/RoiRect.h"
#include "roi/RoiPolygon.h"

bool RoiShape::sameAs(const RoiShape& other) const {
    if (other.typeCode() != typeCode()) {
        return false;
    }
    QJsonObject mine;
    QJsonObject theirs;
    toJson(mine);
    other.toJson(theirs);
    return mine == theirs;
}

RoiShape* CreateShapeForType(int shapeType) {
    switch (shapeType) {
        case kShapePolygon:
            return new RoiPolygon;
        case kShapeCircle:
            return new RoiCircle;
        default:
            return new RoiRect;
    }
}

RoiShape* CloneShape(const RoiShape& shape) {
    QJsonObject json;
    shape.toJson(json);
    RoiShape* copy = CreateShapeForType(shape.typeCode());
    copy->fromJson(json);
    copy->normalize();
    return copy;
}

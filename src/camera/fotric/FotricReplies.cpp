#include "camera/fotric/FotricReplies.h"

#include <json/reader.h>
#include <QJsonDocument>
#include <QJsonParseError>

#include <memory>

namespace fotric {

namespace {

// Qt 5's parser leaks the earlier value of a key given twice when that value is an object or an
// array; a camera answering every poll with such a body would grow the process without end. A
// body with a repeated key is not a well-formed reply, so it is refused before Qt parses it.
bool WithoutRepeatedKeys(const QByteArray& body) {
    Json::CharReaderBuilder builder;
    builder["rejectDupKeys"] = true;
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    return reader->parse(body.constData(), body.constData() + body.size(), &root, &errors);
}

std::optional<double> Number(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble()) {
        return std::nullopt;
    }
    return value.toDouble();
}

}  // namespace

std::optional<QJsonObject> ParseObject(const QByteArray& body) {
    if (!WithoutRepeatedKeys(body)) {
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

std::optional<QSize> ParseDimension(const QByteArray& body) {
    const auto object = ParseObject(body);
    if (!object) {
        return std::nullopt;
    }
    const auto w = Number(*object, "w");
    const auto h = Number(*object, "h");
    if (!w || !h || *w < 1 || *h < 1 || *w > 16384 || *h > 16384) {
        return std::nullopt;
    }
    return QSize(int(*w), int(*h));
}

std::optional<int> ParseMaxPacketSize(const QByteArray& body) {
    const auto object = ParseObject(body);
    if (!object) {
        return std::nullopt;
    }
    const auto size = Number(*object, "max-packet-size");
    if (!size || *size < 1 || *size > (1 << 24)) {
        return std::nullopt;
    }
    return int(*size);
}

std::optional<double> ParsePointReading(const QByteArray& body) {
    const auto object = ParseObject(body);
    return object ? Number(*object, "t") : std::nullopt;
}

std::optional<double> ParseRegionReading(const QByteArray& body, int type) {
    const auto object = ParseObject(body);
    if (!object) {
        return std::nullopt;
    }
    const char* key = type == 1 ? "avg" : type == 2 ? "max" : "min";
    const QJsonValue part = object->value(QLatin1String(key));
    if (!part.isObject()) {
        return std::nullopt;
    }
    return Number(part.toObject(), "t");
}

}  // namespace fotric

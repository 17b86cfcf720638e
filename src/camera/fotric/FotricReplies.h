#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QSize>
#include <optional>

// The camera's JSON replies, parsed without side effects. Every parser returns nothing for a
// body that is not a JSON object or lacks the field it reads.
namespace fotric {

std::optional<QJsonObject> ParseObject(const QByteArray& body);
// "/sensor/dimension": {"w": .., "h": ..}, both positive.
std::optional<QSize> ParseDimension(const QByteArray& body);
// "/stream/video/raw": "max-packet-size".
std::optional<int> ParseMaxPacketSize(const QByteArray& body);
// Reading of a point object ({"t": ..}) or of a region object by temperature type: "avg" for
// type 1, "max" for 2, "min" otherwise (each {"t": ..}).
std::optional<double> ParsePointReading(const QByteArray& body);
std::optional<double> ParseRegionReading(const QByteArray& body, int type);

}  // namespace fotric

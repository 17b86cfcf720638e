#pragma once

#include <QJsonDocument>
#include <QJsonObject>

#include "plant/PlantMessages.h"
#include "plant/PlantSettings.h"

// Settings of a link to the test broker on 127.0.0.1.
inline PlantSettings LoopbackSettings(int port, const QString& machine = QStringLiteral("M1")) {
    PlantSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    s.machine = machine;
    return s;
}

// A pass of one camera; an NG pass has region 1 of a defect detection over its limit.
inline PlantPass TestPass(int cycle, int detection, bool ng) {
    PlantPass pass;
    pass.cycle = cycle;
    pass.detection = detection;
    pass.ng = ng;
    pass.outputWord = ng ? 0x005 : 0x004;
    pass.end = QDateTime::currentDateTime();
    ResultRecord record;
    record.camera = 0;
    record.detect = detection;
    record.roundStart = pass.end.addMSecs(-900);
    record.detectStart = pass.end.addMSecs(-40);
    record.result = ng ? 0 : 1;
    record.details = {{0, 120, 5, 500, 3}, {0, ng ? 812 : 20, 5, 500, 3}};
    record.results = {1, ng ? 0 : 1};
    pass.records = {record};
    return pass;
}

inline QJsonObject Json(const QByteArray& payload) {
    return QJsonDocument::fromJson(payload).object();
}

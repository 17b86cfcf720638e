/*
 * Routes camera records to the installed sink, or to RecordOperation while that sink is empty, and
 * puts operator questions to the ui; unattended runs, or runs without a ui, log the question and
 * answer no.
 */
#include "camera/CameraRecords.h"

#include <QtDebug>

#include "app/DeploySettings.h"
#include "params/OperationRecords.h"

namespace {
CameraRecordSink& Sink() {
    static CameraRecordSink sink;
    return sink;
}
}  // namespace

void SetCameraRecordSink(CameraRecordSink sink) {
    Sink() = std::move(sink);
}

void WriteCameraRecord(const QString& text) {
    if (Sink()) {
        Sink()(text);
    } else {
        RecordOperation(text);
    }
}

bool AskOperator(CameraPromptUi* ui, const QString& text) {
    if (DeploySettings::Unattended() || !ui) {
        qInfo().noquote() << "unattended, answered no:" << QString(text).simplified();
        return false;
    }
    return ui->confirm(text);
}

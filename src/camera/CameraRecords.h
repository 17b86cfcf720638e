#pragma once

#include <QString>
#include <functional>

// Operation records written by the camera room (a camera lost, serial numbers saved).
// They go to the operation records (RecordOperation); tests install a sink of their own.
using CameraRecordSink = std::function<void(const QString& text)>;
void SetCameraRecordSink(CameraRecordSink sink);
void WriteCameraRecord(const QString& text);

// Questions the camera set-up asks the operator (two-button box, confirm = true). The ui layer
// implements it. Under DeploySettings::Unattended(), or with no ui, every question is answered
// "no" and logged.
class CameraPromptUi {
  public:
    virtual ~CameraPromptUi() = default;
    virtual bool confirm(const QString& text) = 0;
};
bool AskOperator(CameraPromptUi* ui, const QString& text);

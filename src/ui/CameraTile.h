#pragma once

// The panels' picture is the camera view (with the region editor of the area settings).
#include "ui/camera/CameraView.h"

using CameraTile = CameraView;

/*
 * Makes CAMERA_TYPE known to Qt's run-time type system by name.
 */
#include "camera/CameraTypes.h"

void RegisterCameraMetaTypes() {
    qRegisterMetaType<CAMERA_TYPE>("CAMERA_TYPE");
}

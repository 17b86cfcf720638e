/*
 * Declares a C interface in which enumeration fills device records, initialisation turns one
 * record into a handle, and the per-camera calls take that handle. Settings and readings return a
 * status and pass results through pointers. Frames and connection changes arrive through
 * registered callbacks, and a raw frame has to go through image processing to get the chosen
 * output format.
 */
#pragma once

// The MindVision camera library (MVCAMSDK_X64) as this driver uses it: our own declarations of
// the calls it makes. Without MM_SDK_MINDVISION the stand-in in this folder answers them with the
// devices of the stand-in bus.
extern "C" {

typedef int CameraHandle;
typedef int CameraSdkStatus;  // 0 = success
enum { CAMERA_STATUS_SUCCESS = 0, CAMERA_STATUS_FAILED = -1 };
enum { CAMERA_MEDIA_TYPE_MONO8 = 0x01080001, CAMERA_MEDIA_TYPE_RGB8 = 0x02180014 };

// Device record: 260 bytes; the serial-number text lies at byte 224 (32 bytes).
struct tSdkCameraDevInfo {
    char bytes[260];
};
// The text ends at byte 256 of the 260 and may lack a terminator when it fills all 32 bytes.
enum { kMindSerialOffset = 224, kMindSerialBytes = 32 };

// Each minimum and maximum pair bounds the device values that the driver maps its levels onto.
struct tSdkCameraCapbility {
    int isMonochrome;
    int maxWidth;
    int maxHeight;
    int sharpnessMin, sharpnessMax;
    int contrastMin, contrastMax;
    int gammaMin, gammaMax;
};

struct tSdkImageResolution {
    int index;  // 255 = custom
    int width, height, fovWidth, fovHeight, offsetX, offsetY;
};

// Describes one raw buffer. The driver checks size and length against what it expects before it
// processes the frame.
struct tSdkFrameHead {
    int width;
    int height;
    unsigned int mediaType;
    unsigned int bytes;  // length of the raw buffer
};

// The context is the pointer given at registration, which lets a static function find its object.
typedef void (*CAMERA_SNAP_PROC)(CameraHandle handle, unsigned char* raw, tSdkFrameHead* head,
                                 void* context);
// status 0 = disconnected, 1 = connected again
typedef void (*CAMERA_CONNECTION_STATUS_CALLBACK)(CameraHandle handle, unsigned int status,
                                                  void* context);

CameraSdkStatus CameraSetSysOption(const char* option, const char* value);
// The count is read as the capacity of the list and overwritten with the number found, so it must
// be set before each call.
CameraSdkStatus CameraEnumerateDevice(tSdkCameraDevInfo* list, int* count);
// The handle is written on success and identifies the camera in the calls below.
CameraSdkStatus CameraInit(const tSdkCameraDevInfo* info, int paramLoadMode, int team,
                           CameraHandle* handle);
CameraSdkStatus CameraUnInit(CameraHandle handle);
CameraSdkStatus CameraGetCapability(CameraHandle handle, tSdkCameraCapbility* capability);
CameraSdkStatus CameraGetImageResolution(CameraHandle handle, tSdkImageResolution* resolution);
CameraSdkStatus CameraSetImageResolution(CameraHandle handle,
                                         const tSdkImageResolution* resolution);
CameraSdkStatus CameraSetIspOutFormat(CameraHandle handle, unsigned int format);
CameraSdkStatus CameraSetMonochrome(CameraHandle handle, int on);
CameraSdkStatus CameraSetMediaType(CameraHandle handle, int index);
CameraSdkStatus CameraSetConnectionStatusCallback(CameraHandle handle,
                                                  CAMERA_CONNECTION_STATUS_CALLBACK callback,
                                                  void* context);
CameraSdkStatus CameraSetCallbackFunction(CameraHandle handle, CAMERA_SNAP_PROC callback,
                                          void* context);
CameraSdkStatus CameraCommonCall(CameraHandle handle, const char* command);
// The output buffer must hold width times height pixels in the format set with
// CameraSetIspOutFormat: one byte each for MONO8, three for RGB8.
CameraSdkStatus CameraImageProcess(CameraHandle handle, unsigned char* raw, unsigned char* out,
                                   tSdkFrameHead* head);
CameraSdkStatus CameraPlay(CameraHandle handle);
CameraSdkStatus CameraStop(CameraHandle handle);
CameraSdkStatus CameraSetTriggerMode(CameraHandle handle, int mode);
// The driver's own interface works in milliseconds and multiplies by 1000 for this call.
CameraSdkStatus CameraSetExposureTime(CameraHandle handle, double microseconds);
CameraSdkStatus CameraGetExposureTime(CameraHandle handle, double* microseconds);
CameraSdkStatus CameraSetAnalogGain(CameraHandle handle, int gain);
CameraSdkStatus CameraGetAnalogGain(CameraHandle handle, int* gain);
// The driver spreads its gain levels over this range, so it is queried both when setting and when
// reading back a level.
CameraSdkStatus CameraGetAeAnalogGainRange(CameraHandle handle, int* minimum, int* maximum);
CameraSdkStatus CameraSetSharpness(CameraHandle handle, int value);
CameraSdkStatus CameraGetSharpness(CameraHandle handle, int* value);
CameraSdkStatus CameraSetContrast(CameraHandle handle, int value);
CameraSdkStatus CameraGetContrast(CameraHandle handle, int* value);
CameraSdkStatus CameraSetGamma(CameraHandle handle, int value);
CameraSdkStatus CameraGetGamma(CameraHandle handle, int* value);
CameraSdkStatus CameraSetAeState(CameraHandle handle, int on);
CameraSdkStatus CameraSetAeTarget(CameraHandle handle, int target);
// Limits are in microseconds, like the exposure time itself; the driver allows up to 100000, which
// is 100 ms.
CameraSdkStatus CameraSetAeExposureRange(CameraHandle handle, double minimum, double maximum);
CameraSdkStatus CameraSetAntiFlick(CameraHandle handle, int on);
CameraSdkStatus CameraSetWbMode(CameraHandle handle, int manual);
CameraSdkStatus CameraSetOnceWB(CameraHandle handle);
// The driver passes direction 0 for horizontal and 1 for vertical, one call for each.
CameraSdkStatus CameraSetMirror(CameraHandle handle, int direction, int on);
CameraSdkStatus CameraSetFrameSpeed(CameraHandle handle, int speed);
// Settings made earlier may be replaced, so the driver applies its own again afterwards.
CameraSdkStatus CameraLoadParameter(CameraHandle handle, int team);
}

/*
 * Declares the C interface between the driver and the camera library. Cameras are counted with
 * dvpRefresh, listed with dvpEnum and opened by friendly name; the handle filled in by
 * dvpOpenByName then identifies the camera in the other calls. Results come back through pointers,
 * which leaves the return value free for the status. Frames and disconnects arrive through
 * callbacks registered per handle.
 */
#pragma once

// The DVP camera library (DVPCamera64) as this driver uses it: our own declarations of the calls
// it makes. A status of 1 means success. Without MM_SDK_DVP the stand-in in this folder answers
// them with the devices of the stand-in bus.
extern "C" {

typedef unsigned int dvpHandle;
typedef int dvpStatus;
enum { DVP_STATUS_OK = 1, DVP_STATUS_FAILED = -1 };
enum { DVP_STREAM_STATE_STOPED = 0, DVP_STREAM_STATE_STARTED = 2 };
enum { DVP_EVENT_DISCONNECTED = 7, DVP_STREAM_EVENT_PROCESSED = 2 };
enum { DVP_OPEN_NORMAL = 1 };
enum { DVP_FORMAT_BGR24 = 10, DVP_FORMAT_MONO = 30 };

// Camera record: 1216 bytes; friendly name at byte 640 (64 bytes), serial at byte 768 (64).
struct dvpCameraInfo {
    char bytes[1216];
};
// Both texts lie well inside the 1216-byte record: the name covers bytes 640 to 703 and the serial
// bytes 768 to 831. With the closing zero, a text has room for 63 characters.
enum { kDvpFriendlyNameOffset = 640, kDvpSerialOffset = 768, kDvpTextBytes = 64 };

struct dvpRegion {
    int x, y, w, h;
};

// Describes a frame but holds no pixels; those come as the separate data argument of the stream
// callback, and length is their size.
struct dvpFrame {
    int format;
    int width;
    int height;
    unsigned int length;
};

struct dvpSensorInfo {
    char name[64];
};

// Both callback types hand back the context pointer given at registration, so whatever it points
// to must stay alive for as long as the callback can run.
typedef int (*dvpEventCallback)(dvpHandle handle, int event, void* context, int param);
typedef int (*dvpStreamCallback)(dvpHandle handle, int event, void* context, dvpFrame* frame,
                                 void* data);

dvpStatus dvpRefresh(unsigned int* count);
dvpStatus dvpEnum(unsigned int index, dvpCameraInfo* info);
dvpStatus dvpOpenByName(const char* friendlyName, int mode, dvpHandle* handle);
dvpStatus dvpClose(dvpHandle handle);
dvpStatus dvpIsValid(dvpHandle handle, bool* valid);
dvpStatus dvpGetStreamState(dvpHandle handle, int* state);
dvpStatus dvpStart(dvpHandle handle);
dvpStatus dvpStop(dvpHandle handle);
dvpStatus dvpGetSensorInfo(dvpHandle handle, dvpSensorInfo* info);
dvpStatus dvpSetGammaState(dvpHandle handle, bool on);
dvpStatus dvpSetContrastState(dvpHandle handle, bool on);
dvpStatus dvpSetSharpnessState(dvpHandle handle, bool on);
dvpStatus dvpSetTargetFormat(dvpHandle handle, int format);
dvpStatus dvpSetConfigString(dvpHandle handle, const char* key, const char* value);
dvpStatus dvpSetAeOperation(dvpHandle handle, int operation);
dvpStatus dvpGetRoi(dvpHandle handle, dvpRegion* region);
dvpStatus dvpSetRoi(dvpHandle handle, dvpRegion region);
dvpStatus dvpSetLinkTimeout(dvpHandle handle, unsigned int milliseconds);
dvpStatus dvpRegisterEventCallback(dvpHandle handle, dvpEventCallback callback, int event,
                                   void* context);
dvpStatus dvpRegisterStreamCallback(dvpHandle handle, dvpStreamCallback callback, int event,
                                    void* context);
dvpStatus dvpSetTriggerState(dvpHandle handle, bool on);
dvpStatus dvpSetTriggerSource(dvpHandle handle, int source);
dvpStatus dvpSetExposure(dvpHandle handle, double microseconds);
dvpStatus dvpGetExposure(dvpHandle handle, double* microseconds);
dvpStatus dvpSetAnalogGain(dvpHandle handle, float gain);
dvpStatus dvpGetAnalogGain(dvpHandle handle, float* gain);
dvpStatus dvpSetSharpness(dvpHandle handle, int value);
dvpStatus dvpGetSharpness(dvpHandle handle, int* value);
dvpStatus dvpSetContrast(dvpHandle handle, int value);
dvpStatus dvpGetContrast(dvpHandle handle, int* value);
dvpStatus dvpSetGamma(dvpHandle handle, int value);
dvpStatus dvpGetGamma(dvpHandle handle, int* value);
dvpStatus dvpLoadDefault(dvpHandle handle);
}

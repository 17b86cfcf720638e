/*
 * Declares the C interface through which the driver reaches the camera library. A device is
 * enumerated, given a handle and opened; the callbacks are registered on that handle before
 * grabbing starts, and teardown runs in reverse. The calls return an int status that is compared
 * with MV_OK. Camera features are read and written by name through the typed get and set calls.
 */
#pragma once

// The Hikrobot machine-vision camera library (MVCameraControl) as this driver uses it: our own
// declarations of the calls it makes; features are addressed by their GenICam names. Without
// MM_SDK_HIKROBOT the stand-in in this folder answers them with the devices of the stand-in bus.
extern "C" {

// The error codes have the top bit set, so they look negative in an int status; compare with MV_OK
// instead of testing the sign.
enum { MV_OK = 0, MV_E_HANDLE = 0x80000000, MV_E_ACCESS_DENIED = 0x80000203 };
// Bit flags that are combined for the enumeration: GigE and USB together give 5.
enum { MV_GIGE_DEVICE = 1, MV_USB_DEVICE = 4 };
enum { MV_ACCESS_Exclusive = 1 };
enum { MV_EXCEPTION_DEV_DISCONNECT = 0x8001 };
// Mono8 and RGB8 have the same codes as kPixelMono8 and kPixelRgb8 in GenICamFrame.h.
enum {
    PixelType_Gvsp_Mono8 = 0x01080001,
    PixelType_Gvsp_BayerRG8 = 0x01080009,
    PixelType_Gvsp_RGB8_Packed = 0x02180014
};

// The text fields have a fixed size, so reads should be bounded by it.
struct MV_CC_DEVICE_INFO {
    unsigned int transportLayer;
    char manufacturerName[32];
    char serialNumber[16];
    char modelName[32];
};

// Holds pointers to device records, not the records themselves; only the first deviceCount entries
// count.
struct MV_CC_DEVICE_INFO_LIST {
    unsigned int deviceCount;
    MV_CC_DEVICE_INFO* devices[256];
};

struct MV_FRAME_OUT_INFO_EX {
    unsigned short width;
    unsigned short height;
    unsigned int pixelType;
    unsigned int frameLength;
};

// The caller provides both buffers and states their sizes in bytes; for RGB8 output the driver
// reserves three bytes per pixel.
struct MV_CC_PIXEL_CONVERT_PARAM {
    unsigned short width;
    unsigned short height;
    unsigned int srcPixelType;
    const unsigned char* srcData;
    unsigned int srcDataLength;
    unsigned int dstPixelType;
    unsigned char* dstBuffer;
    unsigned int dstBufferSize;
};

// Unsigned, so convert before subtracting if the result could be negative.
struct MVCC_INTVALUE {
    unsigned int current, maximum, minimum;
};
struct MVCC_FLOATVALUE {
    float current, maximum, minimum;
};
struct MVCC_STRINGVALUE {
    char text[256];
};

// user is the pointer given at registration, so the object behind it must outlive the
// registration.
typedef void (*MV_ImageCallback)(unsigned char* data, MV_FRAME_OUT_INFO_EX* info, void* user);
typedef void (*MV_ExceptionCallback)(unsigned int messageType, void* user);

int MV_CC_EnumDevices(unsigned int transportLayers, MV_CC_DEVICE_INFO_LIST* list);
int MV_CC_CreateHandle(void** handle, const MV_CC_DEVICE_INFO* device);
int MV_CC_DestroyHandle(void* handle);
int MV_CC_OpenDevice(void* handle, unsigned int accessMode, unsigned short switchoverKey);
int MV_CC_CloseDevice(void* handle);
int MV_CC_RegisterImageCallBack(void* handle, MV_ImageCallback callback, void* user);
int MV_CC_RegisterExceptionCallBack(void* handle, MV_ExceptionCallback callback, void* user);
int MV_CC_StartGrabbing(void* handle);
int MV_CC_StopGrabbing(void* handle);
int MV_CC_GetStringValue(void* handle, const char* key, MVCC_STRINGVALUE* value);
int MV_CC_GetIntValue(void* handle, const char* key, MVCC_INTVALUE* value);
int MV_CC_SetIntValue(void* handle, const char* key, unsigned int value);
int MV_CC_GetFloatValue(void* handle, const char* key, MVCC_FLOATVALUE* value);
int MV_CC_SetFloatValue(void* handle, const char* key, float value);
int MV_CC_SetEnumValue(void* handle, const char* key, unsigned int value);
int MV_CC_SetBoolValue(void* handle, const char* key, bool value);
int MV_CC_SetCommandValue(void* handle, const char* key);
int MV_CC_ConvertPixelType(void* handle, MV_CC_PIXEL_CONVERT_PARAM* request);
int MV_CC_GetGain(void* handle, MVCC_FLOATVALUE* value);
int MV_CC_GetExposureTime(void* handle, MVCC_FLOATVALUE* value);
int MV_CC_GetSharpness(void* handle, MVCC_INTVALUE* value);
int MV_CC_GetGamma(void* handle, MVCC_FLOATVALUE* value);
}

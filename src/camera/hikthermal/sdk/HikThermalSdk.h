#pragma once

// The Hikvision network library (HCNetSDK) and player library (PlayCtrl) as the thermal driver
// uses them: our own declarations of the calls it makes. Records are byte buffers at the sizes
// and offsets the driver relies on. Without MM_SDK_HIKTHERMAL the stand-in in this folder
// answers them with the devices of the stand-in bus.
extern "C" {

typedef int BOOL;

enum {
    NET_DVR_GET_DEVICECFG = 100,
    NET_DVR_GET_PICCFG = 1002,
    NET_DVR_SET_PICCFG = 1003,
    NET_DVR_GET_COMPRESSCFG = 3216,
    NET_DVR_GET_CHANNEL_RECORD = 3305,
    NET_DVR_SET_CHANNEL_RECORD = 3306,
    NET_DVR_GET_FRONTEND_PARAM = 3368,
    NET_DVR_SET_FRONTEND_PARAM = 3369,
    NET_DVR_GET_THERMOMETRY_BASICPARAM = 3621,
    NET_DVR_SET_THERMOMETRY_BASICPARAM = 3622,
    NET_DVR_GET_THERMOMETRY_PRESETINFO = 3624,
    NET_DVR_SET_THERMOMETRY_PRESETINFO = 3625,
    NET_DVR_SET_THERMOMETRY_MODE = 6766,
    NET_DVR_GET_REALTIME_THERMOMETRY = 23001
};
enum { kDeviceConfigBytes = 132, kDeviceChannelCountOffset = 124 };
enum { kFrontEndBytes = 492, kCompressionConditionBytes = 72, kCompressionBytes = 116 };
enum { kBasicParamBytes = 136, kChannelRecordBytes = 76, kPictureBytes = 7752 };
enum { kThermometryModeBytes = 68, kRealtimeTemperatureBytes = 44 };

// Thermometry preset: an 8-byte head and 40 rule entries of 204 bytes (8168 bytes). Within an
// entry: enabled (byte 0), rule id (1), distance (2, 16 bit), emissivity (4, real), distance
// unit (8), reflective enabled (9), reflective temperature (12, real), name (16, 32 bytes),
// rule type (48: 0 point, 1 region), point x, y (52, 56, reals 0..1), region corners (60, four
// x, y pairs of reals 0..1).
enum { kPresetBytes = 8168, kPresetHeadBytes = 8, kPresetRules = 40, kPresetRuleBytes = 204 };
enum {
    kRuleEnabled = 0,
    kRuleId = 1,
    kRuleDistance = 2,
    kRuleEmissivity = 4,
    kRuleDistanceUnit = 8,
    kRuleReflectiveEnabled = 9,
    kRuleReflectiveTemperature = 12,
    kRuleName = 16,
    kRuleType = 48,
    kRulePoint = 52,
    kRuleCorners = 60
};

struct NET_DVR_USER_LOGIN_INFO {
    char deviceAddress[129];
    unsigned short port;
    char userName[64];
    char password[64];
    int useAsynLogin;
};

struct NET_DVR_DEVICEINFO_V40 {
    char serialNumber[48];
};

struct NET_DVR_PREVIEWINFO {
    int channel;
    int streamType;  // 0 main stream
    void* window;    // none: decoded by the player
};

struct NET_DVR_STD_CONFIG {
    const void* condition;
    int conditionSize;
    void* in;
    int inSize;
    void* out;
    int outSize;
    char* status;
    int statusSize;
};

enum { NET_DVR_SYSHEAD = 1, NET_DVR_STREAMDATA = 2 };
typedef void (*REALDATACALLBACK)(int playHandle, unsigned int dataType, unsigned char* buffer,
                                 unsigned int size, void* user);

BOOL NET_DVR_Init();
BOOL NET_DVR_Cleanup();
BOOL NET_DVR_GetLocalIP(char addresses[16][16], unsigned int* count, BOOL* bind);
BOOL NET_DVR_SetValidIP(unsigned int index, BOOL bind);
BOOL NET_DVR_SetConnectTime(unsigned int waitMs, unsigned int tryTimes);
BOOL NET_DVR_SetReconnect(unsigned int intervalMs, BOOL enable);
int NET_DVR_Login_V40(NET_DVR_USER_LOGIN_INFO* login, NET_DVR_DEVICEINFO_V40* device);
BOOL NET_DVR_Logout(int userId);
unsigned int NET_DVR_GetLastError();
BOOL NET_DVR_GetDVRConfig(int userId, unsigned int command, int channel, void* out,
                          unsigned int outSize, unsigned int* returned);
BOOL NET_DVR_SetDVRConfig(int userId, unsigned int command, int channel, const void* in,
                          unsigned int inSize);
BOOL NET_DVR_GetDeviceConfig(int userId, unsigned int command, unsigned int count,
                             const void* condition, unsigned int conditionSize, void* status,
                             void* out, unsigned int outSize);
BOOL NET_DVR_GetSTDConfig(int userId, unsigned int command, NET_DVR_STD_CONFIG* config);
BOOL NET_DVR_SetSTDConfig(int userId, unsigned int command, NET_DVR_STD_CONFIG* config);
int NET_DVR_RealPlay_V40(int userId, const NET_DVR_PREVIEWINFO* preview, REALDATACALLBACK callback,
                         void* user);
BOOL NET_DVR_StopRealPlay(int playHandle);
BOOL NET_DVR_FocusOnePush(int userId, int channel);
BOOL NET_DVR_SetLogToFile(unsigned int level, const char* directory, BOOL autoDelete);
BOOL NET_DVR_SetLogPrint(BOOL on);

// Player. A decoded picture is planar YUV 4:2:0 (luma, then two quarter-size chroma planes).
struct FRAME_INFO {
    int width;
    int height;
    int type;
};
struct DISPLAY_INFO {
    int port;
    char* buffer;
    int size;
    int width;
    int height;
    void* user;
};
enum { STREAME_REALTIME = 0, PLAYM4_BUF_OVER = 11 };
typedef void (*DISPLAYCBFUN)(DISPLAY_INFO* info);

BOOL PlayM4_GetPort(int* port);
BOOL PlayM4_SetStreamOpenMode(int port, unsigned int mode);
BOOL PlayM4_OpenStream(int port, unsigned char* header, unsigned int headerSize,
                       unsigned int bufferPoolSize);
BOOL PlayM4_SetDisplayCallBackEx(int port, DISPLAYCBFUN callback, void* user);
BOOL PlayM4_SetDisplayBuf(int port, unsigned int frames);
BOOL PlayM4_Play(int port, void* window);
BOOL PlayM4_InputData(int port, unsigned char* buffer, unsigned int size);
unsigned int PlayM4_GetLastError(int port);
BOOL PlayM4_Stop(int port);
BOOL PlayM4_CloseStream(int port);
BOOL PlayM4_FreePort(int port);
}

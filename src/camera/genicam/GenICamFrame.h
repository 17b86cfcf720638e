#pragma once

#include <QtGlobal>
#include <cstddef>

// Checking and converting one frame of a GenICam camera on its way to the station's buffer,
// without Aravis: the stream thread checks a buffer against the size and pixel format fixed at
// open, and the consumer converts it in its one copy.

// Pixel formats the driver accepts (GenICam PFNC codes).
enum GenICamPixelFormat : quint32 {
    kPixelMono8 = 0x01080001,
    kPixelRgb8 = 0x02180014,
    kPixelBgr8 = 0x02180015,
    kPixelBgra8 = 0x02200017,
};

// Bytes per pixel of an accepted format, 0 for any other.
int GenICamBytesPerPixel(quint32 pixelFormat);

// What the camera delivered, as the stream reports it.
struct GenICamFrameInfo {
    bool complete = false;  // the stream filled the buffer completely
    bool image = false;     // the payload is an image
    int width = 0;
    int height = 0;
    quint32 pixelFormat = 0;
    std::size_t size = 0;  // bytes of data the buffer holds
};

// Why a frame is refused; each reason is logged once per camera.
enum class GenICamFrameCheck { Accepted, Incomplete, NotImage, OtherSize, OtherFormat, Truncated };
constexpr int kGenICamFrameCheckCount = 6;
const char* GenICamFrameCheckName(GenICamFrameCheck check);

// Accepted only when complete, an image of exactly width x height in pixelFormat (an accepted
// format) and at least width x height x bytes per pixel long.
GenICamFrameCheck CheckGenICamFrame(const GenICamFrameInfo& frame, int width, int height,
                                    quint32 pixelFormat);

// Converts an accepted frame of width x height in pixelFormat into the station's format (grey,
// or blue, green, red, 0 with colour), mirrored as asked, in one pass into destination
// (FrameLength(width, height, colour) bytes).
void ConvertGenICamFrame(const uchar* source, int width, int height, quint32 pixelFormat,
                         bool colour, bool mirrorHorizontal, bool mirrorVertical,
                         uchar* destination);

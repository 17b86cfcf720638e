/*
 * Checks camera frames and converts them to the station's grey or four-byte colour layout.
 * CheckGenICamFrame compares what the stream reports with the size and format fixed at open, and
 * ConvertGenICamFrame then relies on that verdict, since it tests neither sizes nor pointers
 * itself. Both take the pixel width from GenICamBytesPerPixel, so a format added there also needs
 * its channel order in PutPixel. No state is kept between calls.
 */
#include "camera/genicam/GenICamFrame.h"

#include <cstring>

int GenICamBytesPerPixel(quint32 pixelFormat) {
    switch (pixelFormat) {
        case kPixelMono8:
            return 1;
        case kPixelRgb8:
        case kPixelBgr8:
            return 3;
        case kPixelBgra8:
            return 4;
        default:
            return 0;
    }
}

const char* GenICamFrameCheckName(GenICamFrameCheck check) {
    switch (check) {
        case GenICamFrameCheck::Accepted:
            return "accepted";
        case GenICamFrameCheck::Incomplete:
            return "incomplete";
        case GenICamFrameCheck::NotImage:
            return "not an image";
        case GenICamFrameCheck::OtherSize:
            return "of another size";
        case GenICamFrameCheck::OtherFormat:
            return "of another pixel format";
        case GenICamFrameCheck::Truncated:
            return "truncated";
    }
    return "?";
}

// The tests run from the most basic to the most specific, and the first that fails names the
// reason.
GenICamFrameCheck CheckGenICamFrame(const GenICamFrameInfo& frame, int width, int height,
                                    quint32 pixelFormat) {
    if (!frame.complete) {
        return GenICamFrameCheck::Incomplete;
    }
    if (!frame.image) {
        return GenICamFrameCheck::NotImage;
    }
    // Refusing sizes of zero or less here also keeps negative values out of the unsigned
    // multiplication below.
    if (frame.width != width || frame.height != height || width <= 0 || height <= 0) {
        return GenICamFrameCheck::OtherSize;
    }
    const int bytes = GenICamBytesPerPixel(frame.pixelFormat);
    // The zero test matters when the expected format is itself unsupported: needed would be 0 and
    // a buffer of any length would pass.
    if (frame.pixelFormat != pixelFormat || bytes == 0) {
        return GenICamFrameCheck::OtherFormat;
    }
    const std::size_t needed =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * bytes;
    // For 1920 x 1080 in Bgr8, needed is 6,220,800 bytes. A longer buffer passes, because the
    // conversion reads only the needed bytes.
    if (frame.size < needed) {
        return GenICamFrameCheck::Truncated;
    }
    return GenICamFrameCheck::Accepted;
}

namespace {

// One output pixel from one source pixel.
inline void PutPixel(const uchar* s, quint32 format, bool colour, uchar* d) {
    // Mono8 keeps this start value in all three channels, so grey sources come out as neutral
    // colour.
    uchar b = s[0], g = s[0], r = s[0];
    if (format == kPixelRgb8) {
        r = s[0];
        g = s[1];
        b = s[2];
    } else if (format == kPixelBgr8 || format == kPixelBgra8) {
        b = s[0];
        g = s[1];
        r = s[2];
    }
    if (colour) {
        d[0] = b;
        d[1] = g;
        d[2] = r;
        d[3] = 0;
    } else if (format == kPixelMono8) {
        d[0] = s[0];
    } else {
        // The weights add up to 256, so the shift by 8 keeps the full range: white gives 255 and
        // pure red (255 * 77) >> 8 = 76.
        d[0] = static_cast<uchar>((r * 77 + g * 150 + b * 29) >> 8);
    }
}

}  // namespace

void ConvertGenICamFrame(const uchar* source, int width, int height, quint32 pixelFormat,
                         bool colour, bool mirrorHorizontal, bool mirrorVertical,
                         uchar* destination) {
    const int in = GenICamBytesPerPixel(pixelFormat);
    const int out = colour ? 4 : 1;
    const std::size_t inRow = static_cast<std::size_t>(width) * in;
    const std::size_t outRow = static_cast<std::size_t>(width) * out;
    for (int y = 0; y < height; ++y) {
        // Vertical mirroring only picks another source row, so the row copy below still serves it.
        // With height 1080, output row 0 reads source row 1079.
        const uchar* s = source + inRow * (mirrorVertical ? height - 1 - y : y);
        uchar* d = destination + outRow * y;
        if (!mirrorHorizontal && !colour && pixelFormat == kPixelMono8) {
            std::memcpy(d, s, outRow);  // the common case: grey rows as they come
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const int sx = mirrorHorizontal ? width - 1 - x : x;
            PutPixel(s + static_cast<std::size_t>(sx) * in, pixelFormat, colour,
                     d + static_cast<std::size_t>(x) * out);
        }
    }
}

/*
 * Checks frames from a driver's callback, converts colour ones and passes them to the latest-frame
 * hand-off, from which the consumer takes frames and count. Width, height and colour setting
 * decide the buffer sizes, so they must be final before allocateFrames(), and until that has run
 * acceptFrame() refuses frames.
 */
#include "camera/VendorCamera.h"

#include <QtDebug>

bool VendorCamera::takeFrameCount(int& frames) {
    frames = m_frame.takeCount();
    return frames != 0;
}

void VendorCamera::resolution(int& width, int& height) {
    width = m_width;
    height = m_height;
}

void VendorCamera::allocateFrames() {
    m_frame.allocate(frameLength());
    m_conversion.assign(size_t(frameLength()), 0);
    m_refusalLogged = false;
}

bool VendorCamera::acceptFrame(int width, int height, int bytesPerPixel, int expectedBytesPerPixel,
                               qint64 length, qint64 needed) {
    if (width == m_width && height == m_height && bytesPerPixel == expectedBytesPerPixel &&
        length >= needed && !m_conversion.empty()) {
        return true;
    }
    // exchange() returns the old value, so only the first refusal since allocateFrames() is
    // logged.
    if (!m_refusalLogged.exchange(true)) {
        qWarning().noquote() << QStringLiteral(
                                    "camera %1 (%2): frame %3 x %4, %5 bytes per pixel, %6 bytes "
                                    "refused; expected %7 x %8, %9 bytes per pixel, %10 bytes")
                                    .arg(serialNumber(), typeId())
                                    .arg(width)
                                    .arg(height)
                                    .arg(bytesPerPixel)
                                    .arg(length)
                                    .arg(m_width)
                                    .arg(m_height)
                                    .arg(expectedBytesPerPixel)
                                    .arg(needed);
    }
    return false;
}

// Needs the colour setting on, as the conversion buffer then has 4 bytes per pixel. With redFirst
// the pixel 10, 20, 30 becomes 30, 20, 10, 0.
void VendorCamera::deliverColour(const uchar* pixels, bool redFirst) {
    const int count = m_width * m_height;
    uchar* out = m_conversion.data();
    for (int k = 0; k < count; ++k, pixels += 3, out += 4) {
        out[0] = redFirst ? pixels[2] : pixels[0];
        out[1] = pixels[1];
        out[2] = redFirst ? pixels[0] : pixels[2];
        out[3] = 0;
    }
    deliver(m_conversion.data());
}

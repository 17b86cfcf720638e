/*
 * Turns cv::Mat images into BMP bytes or files and turns image files back into cv::Mat. Encoding
 * builds the complete file in one buffer, so the disk is touched only after the image has been
 * accepted. Reading runs from file to bytes, through the truncation test, into QImage and then
 * through an exact size and depth check before the pixels are copied. Refused input comes back as
 * an empty array, an empty Mat or false, so callers must test the result.
 */
#include "archive/BmpFile.h"

#include <algorithm>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

namespace {
// Low byte first whatever the host's byte order: 0x0102 is stored as 02 01. The buffer must
// already reach offset + 1.
void Put16(QByteArray& b, int offset, quint16 v) {
    b[offset] = static_cast<char>(v & 0xff);
    b[offset + 1] = static_cast<char>((v >> 8) & 0xff);
}

void Put32(QByteArray& b, int offset, quint32 v) {
    for (int i = 0; i < 4; ++i) {
        b[offset + i] = static_cast<char>((v >> (8 * i)) & 0xff);
    }
}
}  // namespace

QByteArray EncodeBmp(const cv::Mat& image) {
    if (image.empty() || (image.type() != CV_8UC1 && image.type() != CV_8UC4)) {
        return {};
    }
    const bool grey = image.type() == CV_8UC1;
    const int width = image.cols;
    const int height = image.rows;
    const int rowBytes = width * (grey ? 1 : 4);
    // Rounds up to a multiple of 4: a grey row of 5 pixels takes (5 + 3) & ~3 = 8 bytes, while
    // 4-byte pixels never need padding.
    const int stride = (rowBytes + 3) & ~3;
    const int paletteBytes = grey ? 256 * 4 : 0;
    const int dataOffset = 14 + 40 + paletteBytes;
    // Computed in 64 bits so that an oversized image is caught by the next test instead of
    // wrapping around in int.
    const qint64 fileSize = dataOffset + static_cast<qint64>(stride) * height;
    if (fileSize > 0x7fffffff) {
        return {};
    }
    // The zero fill also supplies the row padding and header bytes 6 to 9, which nothing below
    // writes.
    QByteArray b(static_cast<int>(fileSize), '\0');
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<quint32>(fileSize));
    Put32(b, 10, static_cast<quint32>(dataOffset));
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<quint32>(width));
    Put32(b, 22, static_cast<quint32>(height));  // positive: rows bottom-up
    Put16(b, 26, 1);
    Put16(b, 28, grey ? 8 : 32);
    Put32(b, 30, 0);  // BI_RGB
    Put32(b, 34, static_cast<quint32>(stride) * height);
    Put32(b, 38, 2835);  // 72 dpi
    Put32(b, 42, 2835);
    Put32(b, 46, grey ? 256 : 0);
    Put32(b, 50, 0);
    char* data = b.data();
    if (grey) {
        for (int v = 0; v < 256; ++v) {
            char* entry = data + 54 + v * 4;
            // Entry v is grey level v, so the pixel bytes can be copied unchanged as palette
            // indices.
            entry[0] = entry[1] = entry[2] = static_cast<char>(v);
            entry[3] = 0;
        }
    }
    for (int y = 0; y < height; ++y) {
        // With 3 rows, row 0 lands at dataOffset + 2 * stride. Asking for each row's pointer also
        // handles a Mat whose rows are not contiguous.
        std::memcpy(data + dataOffset + static_cast<qint64>(height - 1 - y) * stride,
                    image.ptr<uchar>(y), rowBytes);
    }
    return b;
}

bool WriteBmpAtomically(const QString& path, const cv::Mat& image) {
    const QByteArray bytes = EncodeBmp(image);
    if (bytes.isEmpty()) {
        return false;
    }
    // The result is not needed: if the folder is still missing, open() fails.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

namespace {
// The depth tested is that of the decoded QImage, not of the file. Bytes are copied without
// conversion, so an indexed image yields its palette indices.
cv::Mat ExactPixels(const QImage& image, int width, int height, int channels) {
    if (image.isNull() || image.width() != width || image.height() != height ||
        image.depth() != 8 * channels) {
        return {};
    }
    cv::Mat out(height, width, channels == 1 ? CV_8UC1 : CV_8UC4);
    const int rowBytes = width * channels;
    for (int y = 0; y < height; ++y) {
        // Row by row because QImage pads its scan lines to 4 bytes and the Mat has no padding.
        std::memcpy(out.ptr<uchar>(y), image.constScanLine(y), rowBytes);
    }
    return out;
}

// An uncompressed BMP shorter than its header says: the image reader would hand back rows it
// never read (whatever the memory held) as pixels.
bool TruncatedBmp(const QByteArray& b) {
    if (b.size() < 54 || !b.startsWith("BM")) {
        return false;
    }
    // The quint8 casts stop a byte above 0x7f from being sign-extended over the others. The
    // 54-byte minimum covers every offset read below.
    auto u32 = [&b](int at) {
        return quint32(quint8(b[at])) | (quint32(quint8(b[at + 1])) << 8) |
               (quint32(quint8(b[at + 2])) << 16) | (quint32(quint8(b[at + 3])) << 24);
    };
    const qint64 width = qint32(u32(18));
    // A negative height marks rows stored top-down; only the number of rows matters here.
    const qint64 height = qAbs(qint64(qint32(u32(22))));
    const qint64 bits = quint16(u32(28) & 0xFFFF);
    if (u32(30) != 0 || width <= 0 || width > (1 << 20) || height > (1 << 20) || bits > 32) {
        return false;  // compressed or no plausible size: left to the reader
    }
    // Bits rounded up to whole 32-bit words: 5 pixels of 8 bits give (40 + 31) / 32 * 4 = 8 bytes.
    const qint64 stride = (width * bits + 31) / 32 * 4;
    // The reader never goes back for pixels: an offset pointing into the header or the colour
    // table means the pixels start right after them.
    qint64 pixelsAt = u32(10);
    const qint64 headerSize = u32(14);
    if (headerSize >= 40) {
        qint64 colours = 0;
        if (bits <= 8) {
            colours = u32(46);
            if (colours == 0 || colours > (qint64(1) << bits)) {
                colours = qint64(1) << bits;
            }
        }
        pixelsAt = std::max(pixelsAt, 14 + headerSize + colours * 4);
    }
    // A 5 x 3 grey file with 256 colours needs 54 + 1024 + 8 * 3 = 1102 bytes, so 1101 is
    // truncated. Extra bytes at the end are accepted.
    return qint64(b.size()) < pixelsAt + stride * height;
}
}  // namespace

cv::Mat ReadImageExactly(const QString& path, int width, int height, int channels) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return DecodeImageExactly(file.readAll(), width, height, channels);
}

cv::Mat DecodeImageExactly(const QByteArray& bytes, int width, int height, int channels) {
    if (TruncatedBmp(bytes)) {
        return {};
    }
    return ExactPixels(QImage::fromData(bytes), width, height, channels);
}

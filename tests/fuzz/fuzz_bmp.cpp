// An image file as the archive and the template library read it back: the first byte chooses
// the expected size and channels, the rest is the file.
#include "FuzzSupport.h"
#include "archive/BmpFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    QuietQtMessages();
    const int channels = (data[0] & 1) ? 4 : 1;
    const int width = 1 + ((data[0] >> 1) & 7) * 9;
    const int height = 1 + ((data[0] >> 4) & 15) * 5;
    const QByteArray file = FuzzBytes(data + 1, size - 1);
    const cv::Mat image = DecodeImageExactly(file, width, height, channels);
    if (image.empty()) {
        return 0;
    }
    FUZZ_CHECK(image.cols == width && image.rows == height && image.channels() == channels);
    FUZZ_CHECK(image.isContinuous());
    // A picture read back is written again unchanged.
    const QByteArray again = EncodeBmp(image);
    FUZZ_CHECK(!again.isEmpty());
    const cv::Mat twice = DecodeImageExactly(again, width, height, channels);
    FUZZ_CHECK(!twice.empty() && cv::countNonZero(twice.reshape(1) != image.reshape(1)) == 0);
    return 0;
}

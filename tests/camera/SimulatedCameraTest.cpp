/*
 * Exercises the camera that shows bitmap files from a working directory in place of live pictures.
 * Each test creates a TempWorkDir before anything else, because WriteGrey() finds its files
 * through the current layout. Make() then goes the usual way from enumeration to an open camera.
 * nextSimulatedFrame() moves on to the next picture, copyLatestFrame() hands out the bytes, and
 * Values() reduces a frame to its distinct values so that a uniform picture can be checked as a
 * whole.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include "camera/simulate/SimulatedCamera.h"
#include "support/TestSupport.h"

namespace {

constexpr int kW = SimulatedCamera::kWidth;
constexpr int kH = SimulatedCamera::kHeight;

// A file of the working directory the test runs on.
QString InWorkDir(const QString& relative) {
    return WorkDirLayout::current().path(relative);
}

// Creates the folder if needed. Width and height default to the camera's own size; passing others
// produces a file the camera must reject.
void WriteGrey(const QString& relative, int value, int width = kW, int height = kH) {
    const QString path = InWorkDir(relative);
    QDir().mkpath(QFileInfo(path).path());
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(value);
    ASSERT_TRUE(image.save(path, "BMP"));
}

std::unique_ptr<SimulatedCamera> Make(int index, bool colour) {
    SimulatedCamera family;
    const QList<CameraDeviceInfo> devices = family.enumerate();
    // createFor() returns the base type, so ownership is released and taken up again under the
    // concrete type, which gives the tests access to members such as imagePath(). The colour mode
    // is set before open().
    std::unique_ptr<SimulatedCamera> camera(
        static_cast<SimulatedCamera*>(family.createFor(devices.value(index)).release()));
    camera->setColorOutput(colour);
    EXPECT_TRUE(camera->open());
    return camera;
}

// Distinct byte values of a frame.
QList<int> Values(const std::vector<uchar>& frame) {
    // A uniform frame gives a list of one element, so comparing with that list checks every byte
    // of the frame.
    QList<int> values;
    bool seen[256] = {};
    for (uchar b : frame) {
        if (!seen[b]) {
            seen[b] = true;
            values << b;
        }
    }
    std::sort(values.begin(), values.end());
    return values;
}

}  // namespace

TEST(SimulatedCamera, TwoDevicesWithTheirFolders) {
    TempWorkDir dir;
    SimulatedCamera family;
    const QList<CameraDeviceInfo> devices = family.enumerate();
    ASSERT_EQ(devices.size(), 2);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(devices[k].index, k);
        EXPECT_EQ(devices[k].typeId, QStringLiteral("simulatecamera_IID"));
    }
    // No picture files exist in this test, yet Make() expects open() to succeed; the paths are
    // formed whether or not the files are there.
    EXPECT_EQ(Make(0, false)->imagePath(1), dir.filePath("cammer15/template1.bmp"));
    EXPECT_EQ(Make(1, false)->imagePath(0), dir.filePath("cammer25/template0.bmp"));
    auto camera = Make(0, false);
    EXPECT_TRUE(camera->startGrab());
    EXPECT_TRUE(camera->isConnected());
    EXPECT_FALSE(camera->reconnect());
    EXPECT_EQ(camera->cameraType(), kCameraSimulated);
    int w = 0;
    int h = 0;
    camera->resolution(w, h);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
}

TEST(SimulatedCamera, AlternatesTemplatesAndKeepsTheFrameOnBadFiles) {
    TempWorkDir dir;
    WriteGrey("cammer15/template0.bmp", 10);
    WriteGrey("cammer15/template1.bmp", 20);
    WriteGrey("cammer25/template0.bmp", 30, 640, 480);  // wrong size

    auto camera = Make(0, false);
    // The value 7 is in none of the files, so finding 10 afterwards proves that the copy took
    // place although the call returns false.
    std::vector<uchar> frame(kW * kH, 7);
    EXPECT_FALSE(camera->copyLatestFrame(frame.data()));  // always copies, never "new"
    EXPECT_EQ(Values(frame), QList<int>{10});             // its first picture from the start
    // The sequence starts with 10 again: the first step shows template 0, the picture already
    // visible, and only the second moves on to template 1.
    const int expected[] = {10, 20, 10, 20};
    for (int value : expected) {
        camera->nextSimulatedFrame();
        EXPECT_FALSE(camera->copyLatestFrame(frame.data()));
        EXPECT_EQ(Values(frame), QList<int>{value});
    }

    auto second = Make(1, false);
    second->nextSimulatedFrame();  // wrong size
    second->nextSimulatedFrame();  // missing
    second->copyLatestFrame(frame.data());
    // The buffer still held 20 from the first camera, so zeros show that the second one did copy
    // its frame, which neither bad file had changed.
    EXPECT_EQ(Values(frame), QList<int>{0});
}

TEST(SimulatedCamera, ColourFramesAreFourBytesPerPixel) {
    TempWorkDir dir;
    QDir().mkpath(dir.filePath("cammer15"));
    QImage image(kW, kH, QImage::Format_RGB32);
    image.fill(qRgb(3, 2, 1));
    ASSERT_TRUE(image.save(dir.filePath("cammer15/template0.bmp"), "BMP"));
    WriteGrey("cammer15/template1.bmp", 50);  // grey file on a colour camera: converted

    auto camera = Make(0, true);
    std::vector<uchar> frame(kW * kH * 4, 0);
    camera->nextSimulatedFrame();
    camera->copyLatestFrame(frame.data());
    // Looks at the first pixel, the last one of the upper half and the very last. All three
    // offsets are multiples of 4, so each starts at a blue byte; red 3, green 2, blue 1 is thus
    // stored as 1, 2, 3.
    for (size_t k : {size_t(0), frame.size() / 2 - 4, frame.size() - 4}) {
        EXPECT_EQ(frame[k], 1);  // blue
        EXPECT_EQ(frame[k + 1], 2);
        EXPECT_EQ(frame[k + 2], 3);
    }
    camera->nextSimulatedFrame();
    camera->copyLatestFrame(frame.data());
    // Blue and red of the last pixel both carry the grey value 50.
    EXPECT_EQ(frame[frame.size() - 4], 50);
    EXPECT_EQ(frame[frame.size() - 2], 50);
}

TEST(SimulatedCamera, ReloadsItsImageWhenTheFileChanges) {
    TempWorkDir dir;
    WriteGrey("cammer15/template0.bmp", 10);
    auto camera = Make(0, false);
    EXPECT_FALSE(camera->reloadIfChanged());  // nothing shown yet
    camera->nextSimulatedFrame();
    EXPECT_EQ(camera->currentImagePath(), dir.filePath("cammer15/template0.bmp"));

    // Two writes in quick succession could end up with the same file time, so the time is set
    // explicitly, after saving, which would otherwise overwrite it. Moving it 5 and then 10
    // seconds ahead makes each version differ from the one before.
    auto rewrite = [](int value, int secondsLater) {
        WriteGrey("cammer15/template0.bmp", value);
        QFile file(InWorkDir("cammer15/template0.bmp"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(secondsLater),
                                     QFileDevice::FileModificationTime));
    };
    rewrite(30, 5);
    // The first copy checks at once; later ones at most every 100 ms.
    std::vector<uchar> frame(kW * kH);
    camera->copyLatestFrame(frame.data());
    EXPECT_EQ(Values(frame), QList<int>{30});
    // The copy above has already taken in the new file, so there is nothing left to reload.
    EXPECT_FALSE(camera->reloadIfChanged());  // unchanged since

    rewrite(40, 10);
    // A direct call notices the change at once, without waiting for the interval that applies to
    // copies.
    EXPECT_TRUE(camera->reloadIfChanged());
    camera->copyLatestFrame(frame.data());
    EXPECT_EQ(Values(frame), QList<int>{40});
}

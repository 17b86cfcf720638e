#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>

#include <opencv2/imgproc.hpp>

#include "archive/BmpFile.h"
#include "archive/TemplateLibrary.h"
#include "support/TestSupport.h"

namespace {
// Width not a multiple of 4, so file rows are padded and memory rows are not.
constexpr int kW = 30;
constexpr int kH = 20;

cv::Mat Grey(int seed) {
    cv::Mat m(kH, kW, CV_8UC1);
    cv::RNG(seed).fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}

cv::Mat Colour(int seed) {
    cv::Mat m(kH, kW, CV_8UC4);
    cv::RNG(seed).fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}

bool Same(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

void Write(const QString& path, const cv::Mat& image) {
    ASSERT_TRUE(WriteBmpAtomically(path, image));
}

void SetAge(const QString& path, int minutesAgo) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-60 * minutesAgo),
                              QFileDevice::FileModificationTime));
}

// Library of camera 0, detection 1 ("cammer12") with the given slots written to disk.
TemplateLibrary Prepared(int capacity, std::initializer_list<int> written) {
    for (int n : written) {
        Write(TemplateLibrary::FilePath(0, 1, n), Grey(n + 1));
    }
    TemplateLibrary lib(0, 1, kW, kH, false, capacity);
    lib.Load();
    return lib;
}
}  // namespace

TEST(BmpFile, GreyAndColourRoundTripWithoutRowPadding) {
    TempWorkDir dir;
    const cv::Mat grey = Grey(7);
    Write(dir.filePath("a/grey.bmp"), grey);
    QImage img(dir.filePath("a/grey.bmp"));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.format(), QImage::Format_Indexed8);
    ASSERT_EQ(img.colorCount(), 256);
    EXPECT_EQ(img.color(77), qRgb(77, 77, 77));
    EXPECT_TRUE(Same(ReadImageExactly(dir.filePath("a/grey.bmp"), kW, kH, 1), grey));

    const cv::Mat colour = Colour(8);
    Write(dir.filePath("a/colour.bmp"), colour);
    EXPECT_EQ(QImage(dir.filePath("a/colour.bmp")).depth(), 32);
    const cv::Mat back = ReadImageExactly(dir.filePath("a/colour.bmp"), kW, kH, 4);
    ASSERT_FALSE(back.empty());
    cv::Mat a, b;  // the unused fourth byte may come back as 255
    cv::cvtColor(back, a, cv::COLOR_BGRA2BGR);
    cv::cvtColor(colour, b, cv::COLOR_BGRA2BGR);
    EXPECT_TRUE(Same(a, b));

    // Only the renamed file is left: no temporary file behind.
    EXPECT_EQ(QDir(dir.filePath("a")).entryList(QDir::Files).size(), 2);
    EXPECT_TRUE(ReadImageExactly(dir.filePath("a/grey.bmp"), kW + 1, kH, 1).empty());
    EXPECT_TRUE(ReadImageExactly(dir.filePath("a/grey.bmp"), kW, kH, 4).empty());
}

// A pixel offset pointing into the header does not make a short file whole: the reader starts
// after the header, so the last row would be whatever memory held.
TEST(BmpFile, OffsetIntoTheHeaderDoesNotHideAShortFile) {
    const cv::Mat colour(6, 10, CV_8UC4, cv::Scalar(10, 20, 30, 255));
    QByteArray file = EncodeBmp(colour);
    ASSERT_EQ(file.size(), 54 + 240);
    ASSERT_FALSE(DecodeImageExactly(file, 10, 6, 4).empty());
    file[10] = char(50);
    file.chop(4);
    EXPECT_TRUE(DecodeImageExactly(file, 10, 6, 4).empty());
}

TEST(TemplateLibrary, LoadChecksSizeAndDepthAndSynthesisesTemplateZero) {
    TempWorkDir dir;
    Write(TemplateLibrary::FilePath(0, 1, 1), Grey(2));
    Write(TemplateLibrary::FilePath(0, 1, 2), Grey(3)(cv::Rect(0, 0, kW - 2, kH)).clone());
    Write(TemplateLibrary::FilePath(0, 1, 3), Colour(4));  // depth 32 in a grey library
    QFile junk(TemplateLibrary::FilePath(0, 1, 4));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an image");
    junk.close();

    TemplateLibrary lib(0, 1, kW, kH, false, 5);
    lib.Load();
    EXPECT_EQ(lib.count(), 2);
    const bool expected[] = {true, true, false, false, false};
    for (int n = 0; n < 5; ++n) {
        EXPECT_EQ(lib.present(n), expected[n]) << n;
    }
    EXPECT_TRUE(Same(lib.slot(1), Grey(2)));
    // Synthetic template 0: 255 for W/4 <= x <= 3(W/4), H/4 <= y <= 3(H/4).
    const cv::Mat& t0 = lib.slot(0);
    struct Probe {
        int x, y, v;
    } probes[] = {{7, 5, 255}, {21, 15, 255}, {6, 5, 0}, {22, 10, 0}, {10, 4, 0}, {10, 16, 0}};
    for (const Probe& p : probes) {
        EXPECT_EQ(t0.at<uchar>(p.y, p.x), p.v) << p.x << "," << p.y;
    }
    EXPECT_EQ(cv::countNonZero(t0), 15 * 11);

    // A colour library accepts the 32-bit file and synthesises a colour template 0.
    TemplateLibrary colour(0, 1, kW, kH, true, 5);
    colour.Load();
    EXPECT_TRUE(colour.present(3));
    EXPECT_FALSE(colour.present(1));
    EXPECT_EQ(colour.slot(0).type(), CV_8UC4);
    EXPECT_EQ(colour.slot(0).at<cv::Vec4b>(10, 10), cv::Vec4b(255, 255, 255, 0));
}

TEST(TemplateLibrary, AddFillsTheFirstFreeSlotThenReplacesTheOldest) {
    TempWorkDir dir;
    TemplateLibrary lib = Prepared(5, {0, 1, 2});
    ASSERT_EQ(lib.count(), 3);
    EXPECT_EQ(lib.AddTemplate(Grey(50)), 3);
    EXPECT_EQ(lib.count(), 4);
    EXPECT_TRUE(Same(ReadImageExactly(lib.filePath(3), kW, kH, 1), Grey(50)));
    EXPECT_EQ(lib.AddTemplate(Grey(51)), 4);
    EXPECT_EQ(lib.count(), 5);

    // All five used: ages 0 oldest, then 3, 1, 4, 2. Template 0 is never replaced.
    const int ages[] = {50, 30, 10, 40, 20};
    for (int n = 0; n < 5; ++n) {
        SetAge(lib.filePath(n), ages[n]);
    }
    EXPECT_EQ(lib.AddTemplate(Grey(52)), 3);
    EXPECT_EQ(lib.count(), 5);
    EXPECT_TRUE(Same(lib.slot(3), Grey(52)));
    EXPECT_EQ(lib.AddTemplate(Grey(53)), 1);  // slot 3 is now the newest file
}

TEST(TemplateLibrary, StrayFileFromALargerSettingIsDeletedAndTheLastSlotUsed) {
    TempWorkDir dir;
    TemplateLibrary lib = Prepared(5, {0, 1, 2, 3, 4, 7});
    ASSERT_EQ(lib.count(), 5);
    // Unrelated files in the folder are never taken for slot numbers.
    Write(lib.folderPath() + "/templateX.bmp", Grey(9));
    SetAge(lib.folderPath() + "/templateX.bmp", 90);
    const int ages[] = {60, 50, 40, 30, 20};
    for (int n = 0; n < 5; ++n) {
        SetAge(lib.filePath(n), ages[n]);
    }
    SetAge(lib.filePath(7), 70);
    EXPECT_EQ(lib.AddTemplate(Grey(60)), 4);
    EXPECT_FALSE(QFile::exists(lib.filePath(7)));
    EXPECT_TRUE(QFile::exists(lib.folderPath() + "/templateX.bmp"));
    EXPECT_TRUE(Same(ReadImageExactly(lib.filePath(4), kW, kH, 1), Grey(60)));
    EXPECT_EQ(lib.count(), 5);
}

TEST(TemplateLibrary, DeleteCurrentAndDeleteAll) {
    TempWorkDir dir;
    TemplateLibrary lib = Prepared(5, {0, 1, 2, 4});
    EXPECT_FALSE(lib.DeleteTemplate(0));  // template 0 only goes by resampling
    EXPECT_FALSE(lib.DeleteTemplate(3));  // not present
    EXPECT_EQ(lib.count(), 4);
    lib.setShownTemplate(2);
    EXPECT_TRUE(lib.DeleteTemplate(2));
    EXPECT_EQ(lib.count(), 3);
    EXPECT_FALSE(lib.present(2));
    EXPECT_FALSE(QFile::exists(lib.filePath(2)));
    EXPECT_EQ(lib.shownTemplate(), 4);
    EXPECT_EQ(lib.PresentSlots(), (std::vector<int>{0, 1, 4}));
    EXPECT_EQ(lib.NextPresent(4), 0);
    EXPECT_EQ(lib.PreviousPresent(0), 4);

    Write(lib.folderPath() + "/ignorepoint.bmp", Grey(1));
    const cv::Mat slot0 = lib.slot(0).clone();
    lib.DeleteAll();
    EXPECT_EQ(lib.count(), 1);
    EXPECT_EQ(lib.shownTemplate(), 0);
    EXPECT_TRUE(lib.present(0));
    EXPECT_FALSE(lib.present(1));
    EXPECT_TRUE(Same(lib.slot(0), slot0));
    EXPECT_EQ(QDir(lib.folderPath()).entryList(QDir::Files), QStringList{"ignorepoint.bmp"});
}

TEST(TemplateLibrary, SaveReTrainImageWritesTemplateZero) {
    TempWorkDir dir;
    TemplateLibrary lib(2, 0, kW, kH, false, 3);
    lib.Load();
    EXPECT_EQ(lib.folderPath(), dir.filePath("cammer31"));
    ASSERT_TRUE(lib.SaveReTrainImage(Grey(5)));
    EXPECT_EQ(lib.count(), 1);
    EXPECT_TRUE(Same(lib.slot(0), Grey(5)));
    EXPECT_TRUE(Same(ReadImageExactly(dir.filePath("cammer31/template0.bmp"), kW, kH, 1), Grey(5)));
    // Frames of another size or type are refused and change nothing.
    EXPECT_FALSE(lib.SaveReTrainImage(cv::Mat::zeros(kH, kW + 1, CV_8UC1)));
    EXPECT_EQ(lib.AddTemplate(Colour(1)), -1);
    EXPECT_TRUE(Same(lib.slot(0), Grey(5)));
    EXPECT_EQ(lib.count(), 1);
}

/*
 * Runs the built mm-replay program as a separate process and judges it by what a user would see:
 * exit status, JSON on standard output, messages on standard error and the result image. Each test
 * writes its pictures and region lists into a temporary directory, passes their paths as arguments
 * and reads the answer back through RunReplay. The program has to exist under MM_BINARY_DIR before
 * these tests can run. The cases cover plain verdicts, rejected input, a shifted frame that motion
 * correction rescues, and a repeating pattern where it must hold back.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "BoardPicture.h"
#include "support/TestSupport.h"

namespace {
// An exit code of -1 means that the program did not run to its end; error then holds the reason.
struct Replay {
    int exitCode = -1;
    QJsonObject json;
    QString error;
};

Replay RunReplay(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(MM_BINARY_DIR "/bin/mm-replay"), args);
    Replay r;
    // Covers a program that could not be started as well as one that is still running after 60
    // seconds. In the second case the QProcess destructor kills it on return.
    if (!p.waitForFinished(60000)) {
        r.error = QStringLiteral("mm-replay did not finish");
        return r;
    }
    r.exitCode = p.exitCode();
    // Output that is not a JSON object becomes an empty object instead of an error, so callers
    // check the exit code first.
    r.json = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    r.error = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// ASSERT_TRUE returns from the enclosing function, which therefore has to be void. It leaves this
// helper but does not stop the test that called it. The file is closed when f goes out of scope,
// so its content is on disk before the program starts.
void WriteText(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// 80 x 60 grey frame with one bright 6 x 6 blob at (20, 20); a white-area region over it and a
// defect region elsewhere.
class ReplayTool : public ::testing::Test {
  protected:
    void SetUp() override {
        cv::Mat frame(60, 80, CV_8UC1, cv::Scalar(30));
        frame(cv::Rect(20, 20, 6, 6)).setTo(250);
        ASSERT_TRUE(cv::imwrite(dir.filePath("frame.png").toStdString(), frame));
        ASSERT_TRUE(cv::imwrite(dir.filePath("template.png").toStdString(),
                                cv::Mat(60, 80, CV_8UC1, cv::Scalar(30))));
        // Ten rows shorter than the frame, for the case of a template that does not fit.
        ASSERT_TRUE(cv::imwrite(dir.filePath("small.png").toStdString(),
                                cv::Mat(50, 80, CV_8UC1, cv::Scalar(30))));
        // The last four numbers of a line are left, top, right and bottom. The first region,
        // 10..40 both ways, encloses the blob; the second starts at x = 50 and stays clear of it.
        // The fourth number comes back as the function in the JSON.
        WriteText(dir.filePath("regions.txt"),
                  "0 200 10 5 1 0 0 10 10 40 40\n"
                  "# defect, 1 x 1 filter, area 5\n"
                  "1 25 5 0 1 0 0 50 10 70 40\n");
    }

    // Returns a new list each time, so a test can append options without affecting another run.
    QStringList Args(const QString& regions = QStringLiteral("regions.txt")) const {
        return {"--frame",   dir.filePath("frame.png"), "--template", dir.filePath("template.png"),
                "--regions", dir.filePath(regions)};
    }

    TempWorkDir dir;
};
}  // namespace

TEST_F(ReplayTool, PrintsVerdictAndRegionsAsJson) {
    // The blob has 36 pixels, but the expected value is 25 = 5 x 5, the area inside a contour
    // through the centres of its outer pixels. The second setting gives 23, which is what remains
    // when each of the four corners loses half a pixel.
    struct Case {
        const char* minSpot;
        int area;
        bool ok;
    } cases[] = {{"system2=0 10 1", 25, false}, {"system2=0 10 3", 23, false}};
    for (const Case& c : cases) {
        const Replay r = RunReplay(Args() << "--param" << c.minSpot << "--param"
                                          << "system3=0 0 0 1 1 1 0 1 0 0 0");
        // The exit status tells whether the program could do its work, not how the part was
        // judged: here it is 0 although the verdict is 0, too.
        ASSERT_EQ(r.exitCode, 0) << qPrintable(r.error);
        EXPECT_EQ(r.json["verdict"].toInt(), 0);
        const QJsonArray regions = r.json["regions"].toArray();
        ASSERT_EQ(regions.size(), 2);
        const QJsonObject spot = regions[0].toObject();
        EXPECT_EQ(spot["index"].toInt(), 0);
        EXPECT_EQ(spot["function"].toInt(), 5);
        EXPECT_EQ(spot["value"].toInt(), c.area) << c.minSpot;
        EXPECT_EQ(spot["ok"].toBool(), c.ok);
        // One box, built by append: a braced QJsonArray holding one QJsonArray is a copy under
        // clang.
        QJsonArray oneBox;
        // Right and bottom are exclusive: the blob starts at 20 and is 6 pixels wide, hence 26.
        oneBox.append(QJsonArray{20, 20, 26, 26});
        ASSERT_EQ(oneBox.size(), 1);
        EXPECT_EQ(spot["boxes"].toArray(), oneBox);
        const QJsonObject defect = regions[1].toObject();
        EXPECT_EQ(defect["value"].toInt(), 0);
        EXPECT_TRUE(defect["ok"].toBool());
    }
}

TEST_F(ReplayTool, BadInputIsExitStatusTwo) {
    WriteText(dir.filePath("bad.txt"), "0 200 10 5 1 0 0 10 10 forty 40\n");
    WriteText(dir.filePath("short.txt"), "0 200 10 5 1 0 0 10 10\n");
    // In order: a missing image, a template of another size, a word in place of a number, a line
    // with 9 of its 11 numbers, a region file that was not written, an unknown key and no frame at
    // all. The second case names a template twice, so it depends on the later one being used.
    const QStringList cases[] = {
        {"--frame", dir.filePath("missing.png"), "--regions", dir.filePath("regions.txt")},
        Args() << "--template" << dir.filePath("small.png"),
        Args("bad.txt"),
        Args("short.txt"),
        Args("nothing.txt"),
        Args() << "--param"
               << "noSuchKey=1",
        {"--regions", dir.filePath("regions.txt")},
    };
    for (const QStringList& args : cases) {
        const Replay r = RunReplay(args);
        EXPECT_EQ(r.exitCode, 2) << qPrintable(args.join(' '));
        EXPECT_TRUE(r.error.startsWith("mm-replay: ")) << qPrintable(r.error);
        // Nothing may be left on standard output that a caller could take for a result.
        EXPECT_TRUE(r.json.isEmpty());
    }
}

// A frame moved by (+5, +2) against its textured template: defect detection sees the move as
// a defect unless motion correction brings the frame back first. The JSON says what alignment
// did and the result image marks the anchor.
TEST_F(ReplayTool, MotionCorrectionTurnsAShiftedFrameFromNgToOk) {
    cv::Mat noise(240, 320, CV_8UC1);
    cv::RNG rng(17);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    cv::Mat templ;
    cv::GaussianBlur(noise, templ, cv::Size(0, 0), 2.5);
    cv::normalize(templ, templ, 30, 220, cv::NORM_MINMAX);
    const cv::Mat move = (cv::Mat_<double>(2, 3) << 1, 0, 5, 0, 1, 2);
    cv::Mat frame;
    // Nearest-neighbour sampling of a whole-pixel move keeps the grey values exact, so undoing the
    // move can remove the difference completely, except at the border.
    cv::warpAffine(templ, frame, move, templ.size(), cv::INTER_NEAREST, cv::BORDER_REFLECT);
    ASSERT_TRUE(cv::imwrite(dir.filePath("textured.png").toStdString(), templ));
    ASSERT_TRUE(cv::imwrite(dir.filePath("moved.png").toStdString(), frame));
    WriteText(dir.filePath("defect.txt"),
              "# the anchor (target positioning, least match 5), then the defect region\n"
              "5 0 0 3 1 0 0 100 70 220 170\n"
              "3 25 100 0 1 0 0 60 60 260 180\n");
    const QStringList base = {"--frame",        dir.filePath("moved.png"),
                              "--template",     dir.filePath("textured.png"),
                              "--regions",      dir.filePath("defect.txt"),
                              "--param",        "system2=0 10 3 0 0 0 0 0 0 0 0 0 0 0 20",
                              "--result-image", dir.filePath("result.png")};
    // The last number of system1 is the one thing that differs between the runs: with -1 no motion
    // search runs and the verdict is 0, with 0 it runs and the verdict becomes 1.
    struct Case {
        const char* motion;
        int verdict;
    } cases[] = {{"system1=0 0 0 -1", 0}, {"system1=0 0 0 0", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.motion);
        // The option is appended to a copy, so the settings of one run do not pile up in the next.
        const Replay r = RunReplay(QStringList(base) << "--param" << c.motion);
        ASSERT_EQ(r.exitCode, 0) << qPrintable(r.error);
        EXPECT_EQ(r.json["verdict"].toInt(), c.verdict);
        const QJsonObject motion = r.json["alignment"].toObject()["motion"].toObject();
        EXPECT_FALSE(r.json["alignment"].toObject()["registration"].toObject()["ran"].toBool());
        EXPECT_EQ(motion["ran"].toBool(), c.verdict == 1);
        EXPECT_EQ(motion["found"].toBool(), c.verdict == 1);
        const cv::Mat image = cv::imread(dir.filePath("result.png").toStdString());
        ASSERT_FALSE(image.empty());
        cv::Mat cyan;
        // The image is read as blue, green, red, so this range is cyan. A grey pixel has three
        // equal values and cannot have red at most 60 and blue at least 200, so the texture itself
        // is not counted.
        cv::inRange(image, cv::Scalar(200, 200, 0), cv::Scalar(255, 255, 60), cyan);
        if (c.verdict == 1) {
            EXPECT_TRUE(motion["applied"].toBool());
            EXPECT_FALSE(motion["ambiguous"].toBool());
            // The correction is the reverse of the move (5, 2).
            EXPECT_EQ(motion["dx"].toInt(), -5);
            EXPECT_EQ(motion["dy"].toInt(), -2);
            EXPECT_EQ(motion["angle"].toDouble(), 0.0);
            EXPECT_GT(motion["score"].toDouble(), 0.5);
            EXPECT_GT(cv::countNonZero(cyan), 100) << "anchor not marked";
        } else {
            EXPECT_EQ(cv::countNonZero(cyan), 0);
        }
    }
}

// A board that repeats every 24 pixels, searched 30 pixels around the anchor: the JSON says the
// anchor is ambiguous, names both placements, and the frame is judged as it came.
TEST_F(ReplayTool, AmbiguousAnchorIsReportedAndNotApplied) {
    const cv::Mat board = BoardPicture({640, 640}, 24, true, 0);
    // Template and frame are two captures of the same unmoved board that differ in the last
    // argument, so the right answer is no move at all.
    ASSERT_TRUE(cv::imwrite(dir.filePath("board.png").toStdString(), Captured(board, 4, 1)));
    ASSERT_TRUE(cv::imwrite(dir.filePath("still.png").toStdString(), Captured(board, 4, 2)));
    // The anchor is 240 x 240. With 30 pixels of search around it, a placement one 24-pixel period
    // away also lies within reach.
    WriteText(dir.filePath("board.txt"),
              "5 0 0 3 1 0 0 200 200 440 440\n"
              "1 25 20 0 1 0 0 0 0 640 640\n");
    const Replay r = RunReplay(
        {"--frame", dir.filePath("still.png"), "--template", dir.filePath("board.png"), "--regions",
         dir.filePath("board.txt"), "--param", "system1=0 0 0 0", "--param",
         "system2=0 10 3 0 0 0 0 0 0 0 0 0 0 0 30", "--param", "system3=0 0 0 1 1 1 0 1 0 0 0"});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.error);
    const QJsonObject motion = r.json["alignment"].toObject()["motion"].toObject();
    EXPECT_TRUE(motion["found"].toBool());
    EXPECT_TRUE(motion["ambiguous"].toBool());
    EXPECT_FALSE(motion["applied"].toBool());
    // The reported move stays 0 because nothing was applied; the candidates are listed separately
    // under best and rival.
    EXPECT_EQ(motion["dx"].toInt(), 0);
    EXPECT_EQ(motion["dy"].toInt(), 0);
    const QJsonObject best = motion["best"].toObject();
    const QJsonObject rival = motion["rival"].toObject();
    // Stops here when no rival is reported, because missing numbers would read as 0 in the
    // comparisons below.
    ASSERT_FALSE(rival.isEmpty()) << qPrintable(QJsonDocument(motion).toJson());
    EXPECT_GE(std::abs(rival["dy"].toInt() - best["dy"].toInt()), 2);
    // The two placements match almost equally well, within 0.02, so the score gives no ground for
    // choosing between them.
    EXPECT_GE(rival["match"].toDouble(), best["match"].toDouble() - 0.02);
    EXPECT_EQ(r.json["verdict"].toInt(), 1);
}

// mm-replay: one detection of the monitor's pipeline run offline on stored pictures.
//
//   mm-replay --frame F [--template T]... --regions R [--param key=value]... [--colour]
//             [--factory PARAM.db] [--result-image OUT.png]
//
// The frame and templates are read with OpenCV and converted as a camera frame would be (8-bit
// grey, or 4 bytes per pixel blue, green, red, 0 with --colour). The regions file holds one
// region per line, written like the value of a "ROI<d>-<i>" row; blank lines and lines starting
// with '#' are skipped. Parameters start from the factory PARAM.db and take --param values in the
// `sysparam` value format. Without --template the synthetic template 0 stands in, as for a
// camera without templates. Prints one JSON object with the verdict, the regions and what angle
// and motion correction found and whether they moved the frame (a found placement that does not
// match better than no move, or an ambiguous anchor, leaves it as it came); --result-image also
// writes the result image (regions, NG blobs and the found anchor over the aligned frame). Bad
// input is a message on stderr and exit 2.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextStream>
#include <cstdio>
#include <memory>
#include <vector>

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/AppGlobals.h"
#include "app/WorkDirLayout.h"
#include "archive/ResultImage.h"
#include "archive/TemplateLibrary.h"
#include "params/SystemParams.h"
#include "roi/CameraRegionTable.h"
#include "vision/CameraDetector.h"

namespace {
constexpr int kInputError = 2;

// Thrown by Fail() and caught in main(), which prints the message and exits with kInputError.
struct InputError {
    QString message;
};

// Does not return, and callers count on that: the code after a call assumes that the check has
// passed.
void Fail(const QString& message) {
    throw InputError{message};
}

QString Usage() {
    return QStringLiteral(
        "usage: mm-replay --frame F [--template T]... --regions R [--param key=value]... "
        "[--colour] [--factory PARAM.db] [--result-image OUT.png]");
}

cv::Mat ReadFrame(const QString& path, bool colour) {
    // The flags fix the channel count whatever the file holds: three for colour, one for grey. The
    // frame and the templates therefore come out in the same layout.
    const cv::Mat image = cv::imread(QFile::encodeName(path).toStdString(),
                                     colour ? cv::IMREAD_COLOR : cv::IMREAD_GRAYSCALE);
    if (image.empty()) {
        Fail(QStringLiteral("cannot read image %1").arg(path));
    }
    if (!colour) {
        return image;
    }
    // Blue, green, red and an unused 0 byte, as colour cameras deliver.
    std::vector<cv::Mat> channels;
    cv::split(image, channels);
    // merge needs planes of equal size and depth, so the fourth is an 8-bit plane as large as the
    // image.
    channels.push_back(cv::Mat::zeros(image.size(), CV_8UC1));
    cv::Mat bgra;
    cv::merge(channels, bgra);
    return bgra;
}

// Strict reading of a region line: only integers, enough of them for the shape.
void CheckRegionLine(const QString& line, int lineNumber) {
    static const QRegularExpression kBlanks(QStringLiteral("\\s+"));
    const QStringList tokens = line.split(kBlanks, Qt::SkipEmptyParts);
    std::vector<long long> v;
    for (const QString& t : tokens) {
        bool ok = false;
        const int n = t.toInt(&ok);
        if (!ok) {
            Fail(QStringLiteral("regions line %1: \"%2\" is not a number").arg(lineNumber).arg(t));
        }
        v.push_back(n);
    }
    // The code below reads v[4] and v[6], so seven numbers are the least any shape must have.
    if (v.size() < 7) {
        Fail(QStringLiteral("regions line %1: expected paramA paramB paramC function shape outN "
                            "and the shape record")
                 .arg(lineNumber));
    }
    const int shape = static_cast<int>(v[4]);
    // Counts the six leading numbers plus the shape record: 6 + 5 = 11 for a rectangle, which is
    // also what any shape number other than polygon or circle must meet. These are minimums;
    // further numbers on the line are accepted.
    size_t needed = 11;  // rectangle: 0 x y right bottom
    if (shape == kShapePolygon) {
        // The range is checked before the count is used for a size, so a negative one cannot turn
        // into a huge size_t. With 4 vertices the line needs 7 + 2 * 4 = 15 numbers.
        if (v[6] < 3 || v[6] > 8096) {
            Fail(QStringLiteral("regions line %1: a polygon needs 3 ... 8096 vertices")
                     .arg(lineNumber));
        }
        needed = 7 + 2 * static_cast<size_t>(v[6]);
    } else if (shape == kShapeCircle) {
        needed = 10;  // 0 xc yc rn*65536+r
    }
    if (v.size() < needed) {
        Fail(QStringLiteral("regions line %1: the shape record is incomplete").arg(lineNumber));
    }
}

void ReadRegions(const QString& path, int width, int height, CameraRegionTable& config) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        Fail(QStringLiteral("cannot read regions file %1").arg(path));
    }
    QTextStream in(&file);
    in.setCodec("UTF-8");
    int lineNumber = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // Counts skipped lines too, so the number in a message is the line's place in the file.
        ++lineNumber;
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#'))) {
            continue;
        }
        // The strict check runs first, so ParseRegionRow gets only lines made of integers and long
        // enough for their shape.
        CheckRegionLine(trimmed, lineNumber);
        // Tested before the region is added; the region after the last permitted one is an error
        // rather than silently dropped.
        if (config.roiCount[0] >= kMaxRegions) {
            Fail(QStringLiteral("regions line %1: at most %2 regions")
                     .arg(lineNumber)
                     .arg(kMaxRegions));
        }
        RegionRow row = ParseRegionRow(line, width, height);
        // The index is read before AddRegion, while the count still names the slot the new region
        // will take; outN then goes to that same slot.
        const int i = config.roiCount[0];
        config.AddRegion(0, std::move(row.shape), row.function, row.paramA, row.paramB, row.paramC);
        config.outN[i] = row.outN;
    }
}

// A missing file is not an error: a note goes to stderr and record keeps the values it came with.
// A file that exists but cannot be opened or has no sysparam table ends the run.
void LoadFactoryParams(const QString& path, SystemParams& record) {
    if (!QFileInfo::exists(path)) {
        std::fprintf(stderr,
                     "mm-replay: no factory parameters at %s; using the built-in defaults\n",
                     qPrintable(path));
        return;
    }
    {
        // The inner block destroys db and query before removeDatabase below; Qt warns about a
        // connection still in use if one of them is alive then.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("replay"));
        db.setDatabaseName(path);
        // Read-only, so a replay cannot change the factory file.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            Fail(QStringLiteral("cannot open factory parameters %1").arg(path));
        }
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("select name, value from sysparam"))) {
            Fail(QStringLiteral("no sysparam table in %1").arg(path));
        }
        while (query.next()) {
            // Names that are not known parameters are skipped here, whereas an unknown key in
            // --param is an error.
            if (const SystemParamKey* key = FindSystemParamKey(query.value(0).toString())) {
                ParseParamValue(*key, query.value(1).toString(), record);
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("replay"));
}

QString Bool(bool b) {
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

QString Number(double value) {
    return QString::number(value, 'f', 4);
}

QString PlacementJson(const AnchorPlacement& p) {
    // A match of -1 or below stands for a placement that was not measured, and null keeps its
    // offsets from being read as a result.
    if (p.match <= -1.0) {
        return QStringLiteral("null");
    }
    return QStringLiteral("{\"dx\":%1,\"dy\":%2,\"angle\":%3,\"match\":%4}")
        .arg(p.offset.x)
        .arg(p.offset.y)
        .arg(p.angle, 0, 'f', 1)
        .arg(Number(p.match));
}

// Keeps the stages apart: whether a correction ran, what it found, and whether that was applied to
// the frame. These can differ, for instance when a placement was found but the frame was left as
// it came.
QString AlignmentJson(const CameraDetector::Alignment& a) {
    const RegistrationOutcome& r = a.registration;
    const QString registration =
        QStringLiteral(
            "\"registration\":{\"ran\":%1,\"registered\":%2,\"applied\":%3,\"shift\":%4,"
            "\"match\":%5,\"still\":%6}")
            .arg(Bool(a.registrationRan), Bool(a.registered), Bool(r.applied),
                 r.shiftOnly ? QStringLiteral("[%1,%2]").arg(r.shift.x).arg(r.shift.y)
                             : QStringLiteral("null"),
                 Number(r.match), Number(r.still));
    const MotionOutcome& m = a.motion;
    // Each numeric arg() fills the lowest marker still left, so the calls must stay in the order
    // of %5 to %10. The three placements are JSON text of their own and go into a separate string.
    const QString motion =
        QStringLiteral(
            "\"motion\":{\"ran\":%1,\"found\":%2,\"applied\":%3,\"ambiguous\":%4,"
            "\"dx\":%5,\"dy\":%6,\"angle\":%7,\"score\":%8,\"x\":%9,\"y\":%10,")
            .arg(Bool(a.motionRan), Bool(m.found), Bool(m.applied), Bool(m.ambiguous))
            .arg(m.offset.x)
            .arg(m.offset.y)
            .arg(m.angle, 0, 'f', 1)
            .arg(m.score, 0, 'f', 4)
            .arg(m.anchor.x)
            .arg(m.anchor.y) +
        QStringLiteral("\"best\":%1,\"still\":%2,\"rival\":%3}")
            .arg(PlacementJson(m.best), PlacementJson(m.still), PlacementJson(m.rival));
    return QStringLiteral("\"alignment\":{%1,%2}").arg(registration, motion);
}

// Draws on the aligned frame, the one the regions were judged on, not on the frame as it was read.
// Any problem with saving becomes an InputError.
void WriteResultImage(const QString& path, const CameraDetector& detector,
                      const CameraRegionTable& config, const DetectorSettings& settings) {
    const cv::Mat& frame = detector.alignedFrame();
    const DetectionResult& result = detector.result(0);
    ResultImageInput input;
    // The QImage constructor borrows the Mat's memory, with step as the length of a row including
    // padding; copy() gives the input its own pixels. Four-channel frames are stored blue, green,
    // red, 0, which is how Format_RGB32 lies in memory on a little-endian machine.
    input.frame = QImage(frame.data, frame.cols, frame.rows, static_cast<int>(frame.step),
                         frame.channels() == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB32)
                      .copy();
    input.ok = result.verdict == 1;
    // Both counts bound the loop, as roiCount covers the parameter arrays and RegionCount the
    // shapes.
    for (int i = 0; i < config.roiCount[0] && i < config.RegionCount(0); ++i) {
        const RoiShape* shape = config.Region(0, i);
        const RegionOutcome& outcome = result.regions[static_cast<size_t>(i)];
        ResultRegionView view;
        // Numbered from 1 in the picture, while "index" in the JSON starts at 0.
        view.number = i + 1;
        view.rect = shape->rect;
        view.anchor = shape->anchorPoint();
        // Captures the plain pointer to a shape that config holds; the function is used by
        // RenderResultImage below, while config is still alive.
        view.drawShape = [shape](QPainter& painter) { shape->draw(painter); };
        view.limitText =
            RegionLimitText(config.function[0][i], config.paramB[0][i], config.paramC[0][i],
                            settings.displayAllParameters, settings.alarmArea);
        view.ok = outcome.ok != 0;
        view.measured = outcome.value;
        for (int b = 0; b < outcome.blobCount; ++b) {
            const BlobBox& box = outcome.boxes[static_cast<size_t>(b)];
            // Corners become position and size: a box from 10,20 to 30,50 is drawn at 10,20 with
            // width 20 and height 30.
            view.blobBoxes << QRect(box.x1, box.y1, box.x2 - box.x1, box.y2 - box.y1);
        }
        input.regions << view;
    }
    const CameraDetector::Alignment& a = detector.alignment(0);
    if (a.motion.found) {
        input.anchorFound = true;
        input.anchorRect =
            QRect(a.anchorRect.x, a.anchorRect.y, a.anchorRect.width, a.anchorRect.height);
        input.anchorOffset = QPoint(a.motion.offset.x, a.motion.offset.y);
        input.anchorAngle = a.motion.angle;
    }
    // QImage picks the format from the file name's ending, so an unknown ending fails here just
    // like a path that cannot be written.
    if (!RenderResultImage(input).image.save(path)) {
        Fail(QStringLiteral("cannot write the result image %1").arg(path));
    }
}

// Builds the object by hand, region by region in the order of the regions file, so index i here is
// the i-th region line that was not skipped.
QString Json(const DetectionResult& result, const CameraRegionTable& config,
             const CameraDetector::Alignment& alignment) {
    QString out = QStringLiteral("{\"verdict\":%1,%2,\"regions\":[")
                      .arg(result.verdict)
                      .arg(AlignmentJson(alignment));
    for (int i = 0; i < config.roiCount[0]; ++i) {
        const RegionOutcome& r = result.regions[static_cast<size_t>(i)];
        if (i) {
            out += QLatin1Char(',');
        }
        out += QStringLiteral("{\"index\":%1,\"function\":%2,\"value\":%3,\"ok\":%4")
                   .arg(i)
                   .arg(config.function[0][i])
                   .arg(r.value)
                   .arg(r.ok ? QStringLiteral("true") : QStringLiteral("false"));
        // The key appears only for a region with a nonzero error code, so a reader must treat it
        // as optional.
        if (r.error) {
            out += QStringLiteral(",\"error\":%1").arg(r.error);
        }
        out += QStringLiteral(",\"boxes\":[");
        for (int k = 0; k < r.blobCount; ++k) {
            const BlobBox& b = r.boxes[static_cast<size_t>(k)];
            // The first marker is a comma from the second box on, giving [a],[b] without one at
            // the end.
            out += QStringLiteral("%1[%2,%3,%4,%5]")
                       .arg(k ? QStringLiteral(",") : QString())
                       .arg(b.x1)
                       .arg(b.y1)
                       .arg(b.x2)
                       .arg(b.y2);
        }
        out += QStringLiteral("]}");
    }
    out += QStringLiteral("]}");
    return out;
}

// Reads the arguments, then builds the settings, the pictures and the regions in that order, and
// runs the detector once. Bad input at any step leaves through Fail(). The return value is 0
// whatever the verdict, so a caller must read the verdict from the JSON.
int Run(const QStringList& args) {
    QString framePath, regionsPath, resultImagePath;
    QStringList templatePaths, params;
    // The default lies relative to the program, in ../factory, so it does not depend on the
    // working directory.
    QString factory =
        WorkDirLayout(QCoreApplication::applicationDirPath() + QStringLiteral("/../factory"))
            .factoryParamDb();
    bool colour = false;
    for (int k = 1; k < args.size(); ++k) {
        const QString& a = args[k];
        // Returns the argument after the current option and moves k onto it, so the loop does not
        // take the value for an option.
        auto value = [&]() {
            if (k + 1 >= args.size()) {
                Fail(QStringLiteral("%1 needs a value\n%2").arg(a, Usage()));
            }
            return args[++k];
        };
        if (a == QLatin1String("--frame")) {
            framePath = value();
        } else if (a == QLatin1String("--template")) {
            templatePaths << value();
        } else if (a == QLatin1String("--regions")) {
            regionsPath = value();
        } else if (a == QLatin1String("--param")) {
            params << value();
        } else if (a == QLatin1String("--factory")) {
            factory = value();
        } else if (a == QLatin1String("--result-image")) {
            resultImagePath = value();
        } else if (a == QLatin1String("--colour")) {
            colour = true;
        } else {
            Fail(QStringLiteral("unknown argument %1\n%2").arg(a, Usage()));
        }
    }
    if (framePath.isEmpty() || regionsPath.isEmpty()) {
        Fail(Usage());
    }

    SystemParams record;
    // Later sources override earlier ones: built-in defaults, then the factory file, then --param
    // in the order given, so the last of two equal keys wins.
    LoadFactoryParams(factory, record);
    for (const QString& p : params) {
        const int eq = p.indexOf(QLatin1Char('='));
        // eq > 0 rejects both a missing '=' and an empty key. The split is at the first '=', so
        // "key=a=b" gives the value "a=b".
        const SystemParamKey* key = eq > 0 ? FindSystemParamKey(p.left(eq).trimmed()) : nullptr;
        if (!key) {
            Fail(QStringLiteral("--param %1: expected key=value with a sysparam key").arg(p));
        }
        ParseParamValue(*key, p.mid(eq + 1), record);
    }
    // Runs after all sources have been applied, so values from --param pass the same checks as
    // those from the file. The settings are derived from the checked record.
    ApplyLoadChecks(record);
    RestartCopies restart;
    restart.colourCamera = colour;
    restart.grayChannel = record.gray_channel != 0;
    restart.maxTemplates = record.max_templates;
    const DetectorSettings settings = DetectorSettingsFrom(record, restart);

    const cv::Mat frame = ReadFrame(framePath, colour);
    std::vector<cv::Mat> templates;
    for (const QString& path : templatePaths) {
        const cv::Mat t = ReadFrame(path, colour);
        // Templates are compared with the frame pixel by pixel position, so a different size is
        // refused here with both sizes named.
        if (t.size() != frame.size()) {
            Fail(QStringLiteral("template %1 is %2 x %3, the frame %4 x %5")
                     .arg(path)
                     .arg(t.cols)
                     .arg(t.rows)
                     .arg(frame.cols)
                     .arg(frame.rows));
        }
        templates.push_back(t);
    }
    if (templates.empty()) {
        // Made in the frame's size and colour mode, so the detector is trained in the same way as
        // with real templates.
        templates.push_back(TemplateLibrary::SyntheticTemplate(frame.cols, frame.rows, colour));
    }

    CameraRegionTable config(0);
    // Has to wait for the frame, because the region rows are parsed against its width and height.
    ReadRegions(regionsPath, frame.cols, frame.rows, config);

    CameraDetector detector(0, frame.cols, frame.rows, colour);
    // The detector is handed the address of config, which is therefore declared first, outlives it
    // and is filled before this point.
    detector.SetConfiguration(&config);
    // The steps build on one another: Train takes the templates, Prepare takes the frame, and
    // Evaluate judges the regions on what these two left in the detector.
    detector.Train(0, templates, cv::Mat(), settings);
    detector.Prepare(0, frame, settings);
    const DetectionResult& result = detector.Evaluate(0, {}, settings);
    // Goes to stderr so that stdout carries nothing but the JSON object.
    for (const QString& text : result.errorRecords) {
        std::fprintf(stderr, "mm-replay: %s\n", qPrintable(text));
    }
    // Written before the JSON is printed: if the picture cannot be saved, the run ends with exit 2
    // and no result on stdout.
    if (!resultImagePath.isEmpty()) {
        WriteResultImage(resultImagePath, detector, config, settings);
    }
    std::printf("%s\n", Json(result, config, detector.alignment(0)).toUtf8().constData());
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    // The result image draws text, which needs a GUI application; nothing is shown.
    bool drawing = false;
    // Looks at the raw arguments because the kind of application object must be chosen before
    // Run() parses them.
    for (int k = 1; k < argc; ++k) {
        drawing = drawing || QByteArray(argv[k]) == "--result-image";
    }
    // Must be set before QGuiApplication is constructed, which loads the platform plugin. A
    // platform the user has already chosen is kept.
    if (drawing && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    std::unique_ptr<QCoreApplication> app(drawing ? new QGuiApplication(argc, argv)
                                                  : new QCoreApplication(argc, argv));
    // Unreadable images are reported by us, once, without OpenCV's own warning.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
    // The application object is outside the try block, so it still exists while Run()'s objects
    // are unwound and the message is printed.
    try {
        return Run(app->arguments());
    } catch (const InputError& e) {
        std::fprintf(stderr, "mm-replay: %s\n", qPrintable(e.message));
        return kInputError;
    }
}

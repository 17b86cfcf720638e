#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>

#include "support/TestSupport.h"

namespace {

// Runs the demo picture generator into a folder; empty text on success, else what went wrong.
QString Generate(const QString& folder) {
    const QString program = QStringLiteral(MM_BINARY_DIR "/bin/demo-data");
    if (!QFile::exists(program)) {
        return QStringLiteral("demo-data is not built: ") + program;
    }
    QProcess process;
    process.start(program, {folder});
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        return QString::fromLocal8Bit(process.readAllStandardError());
    }
    return QString();
}

QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Pixels that differ between two grey frames, and their bounding box.
int Differences(const QImage& a, const QImage& b, QRect* box) {
    int n = 0;
    *box = QRect();
    for (int y = 0; y < a.height(); ++y) {
        const uchar* la = a.constScanLine(y);
        const uchar* lb = b.constScanLine(y);
        for (int x = 0; x < a.width(); ++x) {
            if (la[x] != lb[x]) {
                ++n;
                *box |= QRect(x, y, 1, 1);
            }
        }
    }
    return n;
}

TEST(DemoData, PicturesForTwoSimulatedCameras) {
    TempWorkDir dir;
    ASSERT_EQ(Generate(dir.filePath("a")), QString());
    ASSERT_EQ(Generate(dir.filePath("b")), QString());
    const QDir a(dir.filePath("a"));

    // Cavity areas of the two cameras; faults must show only there.
    const QRect cavity[2] = {QRect(680, 260, 560, 560), QRect(460, 280, 1000, 520)};
    for (int camera = 1; camera <= 2; ++camera) {
        QImage frames[4];
        const char* names[4] = {"empty", "product", "part-left", "short-shot"};
        for (int i = 0; i < 4; ++i) {
            const QString path = QStringLiteral("camera%1/%2.bmp").arg(camera).arg(names[i]);
            frames[i] = QImage(a.filePath(path));
            ASSERT_EQ(frames[i].size(), QSize(1920, 1080)) << path.toStdString();
            // One byte per pixel, no row padding: the simulated camera copies the bytes as
            // they are into a grey frame.
            ASSERT_EQ(frames[i].depth(), 8);
            ASSERT_EQ(frames[i].bytesPerLine(), 1920);
            ASSERT_TRUE(frames[i].isGrayscale());
            EXPECT_EQ(Bytes(a.filePath(path)), Bytes(dir.filePath("b/" + path)))
                << "not deterministic: " << path.toStdString();
        }
        const QString simulated = QStringLiteral("cammer%1").arg((camera - 1) * 10 + 15);
        EXPECT_EQ(Bytes(a.filePath(simulated + "/template0.bmp")),
                  Bytes(a.filePath(QStringLiteral("camera%1/product.bmp").arg(camera))));
        EXPECT_EQ(Bytes(a.filePath(simulated + "/template1.bmp")),
                  Bytes(a.filePath(QStringLiteral("camera%1/empty.bmp").arg(camera))));

        // part left against the empty mould, short shot against the product, and the product
        // against the empty mould: large differences, all inside the cavity.
        const std::pair<int, int> pairs[3] = {{2, 0}, {3, 1}, {1, 0}};
        for (const auto& [fault, base] : pairs) {
            QRect box;
            EXPECT_GT(Differences(frames[fault], frames[base], &box), 3000)
                << camera << " " << names[fault];
            EXPECT_TRUE(cavity[camera - 1].contains(box)) << camera << " " << names[fault];
        }
    }
}

}  // namespace

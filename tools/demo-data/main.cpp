// Draws the synthetic mould pictures the demo shows to its two simulated
// cameras: per camera an empty cavity and a finished product, and the two
// faults the virtual machine stages, a part left in the mould and a short shot.
// Same arguments, same bytes: nothing depends on time or chance.
//
//   demo-data <folder> [--colour]
//
// Writes, at the camera size of 1920 x 1080 (8-bit grey with a grey colour
// table, or 32-bit with
// --colour, matching the frame format the simulated camera copies byte for
// byte):
//   <folder>/camera<n>/{empty,product,part-left,short-shot}.bmp   n = 1, 2
//   <folder>/cammer<n>5/template0.bmp (product) and template1.bmp (empty
//   mould): the pair the simulated camera of position n alternates between,
//   product stage first.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QTextStream>
#include <QVector>
#include <cmath>
#include <cstdio>

#include "app/WorkDirLayout.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

enum class Scene { Empty, Product, PartLeft, ShortShot };

struct Picture {
    const char* name;
    Scene scene;
};

constexpr Picture kPictures[] = {{"empty", Scene::Empty},
                                 {"product", Scene::Product},
                                 {"part-left", Scene::PartLeft},
                                 {"short-shot", Scene::ShortShot}};

QColor Grey(int v) {
    return QColor(v, v, v);
}

// Mould plate: a soft gradient, the parting-line frame and four guide pillars.
void DrawPlate(QPainter& p, int camera) {
    QLinearGradient steel(0, 0, kWidth, kHeight);
    steel.setColorAt(0, Grey(camera == 0 ? 88 : 80));
    steel.setColorAt(1, Grey(camera == 0 ? 62 : 58));
    p.fillRect(QRect(0, 0, kWidth, kHeight), steel);
    p.setPen(QPen(Grey(45), 6));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(150, 80, kWidth - 300, kHeight - 160));
    p.setPen(Qt::NoPen);
    p.setBrush(Grey(130));
    for (const QPoint c : {QPoint(230, 160), QPoint(kWidth - 230, 160), QPoint(230, kHeight - 160),
                           QPoint(kWidth - 230, kHeight - 160)}) {
        p.drawEllipse(c, 45, 45);
    }
}

void DrawPins(QPainter& p, const QVector<QPoint>& pins) {
    p.setPen(Qt::NoPen);
    p.setBrush(Grey(150));
    for (const QPoint& c : pins) {
        p.drawEllipse(c, 14, 14);
    }
}

// Camera 1: one round lid cavity around a core.
void DrawRoundCavity(QPainter& p, Scene scene) {
    const QPointF centre(960, 540);
    p.setPen(Qt::NoPen);
    p.setBrush(Grey(36));
    p.drawEllipse(centre, 270, 270);
    p.setBrush(Grey(96));
    p.drawEllipse(centre, 150, 150);
    DrawPins(p, {QPoint(960, 335), QPoint(960, 745), QPoint(755, 540), QPoint(1165, 540)});

    if (scene == Scene::Product || scene == Scene::ShortShot) {
        QPainterPath lid;
        lid.addEllipse(centre, 262, 262);
        if (scene == Scene::ShortShot) {
            // The melt did not reach the far edge: a sector of the rim stays
            // unfilled.
            QPainterPath missing;
            missing.moveTo(centre);
            missing.arcTo(QRectF(centre.x() - 300, centre.y() - 300, 600, 600), -20, 70);
            missing.closeSubpath();
            QPainterPath keep;
            keep.addEllipse(centre, 140, 140);
            lid = lid.subtracted(missing.subtracted(keep));
        }
        p.setBrush(Grey(208));
        p.drawPath(lid);
        // Stiffening rib, only where the part is.
        p.setClipPath(lid);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Grey(178), 8));
        p.drawEllipse(centre, 201, 201);
        p.setClipping(false);
        p.setPen(Qt::NoPen);
        p.setBrush(Grey(170));
        p.drawEllipse(centre, 18, 18);  // gate mark
    } else if (scene == Scene::PartLeft) {
        // A broken-off piece of the rim stuck in the cavity.
        p.setBrush(Grey(205));
        p.drawPolygon(
            QPolygon({QPoint(1080, 700), QPoint(1190, 640), QPoint(1215, 690), QPoint(1120, 760)}));
    }
}

// Camera 2: two box cavities side by side.
void DrawBoxCavities(QPainter& p, Scene scene) {
    const QRect cavities[2] = {QRect(470, 290, 420, 500), QRect(1030, 290, 420, 500)};
    for (const QRect& r : cavities) {
        p.setPen(Qt::NoPen);
        p.setBrush(Grey(40));
        p.drawRoundedRect(r, 24, 24);
        p.setBrush(Grey(100));
        p.drawRoundedRect(r.adjusted(90, 110, -90, -110), 12, 12);
        DrawPins(p, {r.topLeft() + QPoint(50, 50), r.topRight() + QPoint(-50, 50),
                     r.bottomLeft() + QPoint(50, -50), r.bottomRight() + QPoint(-50, -50)});
    }
    if (scene == Scene::Product || scene == Scene::ShortShot) {
        for (int i = 0; i < 2; ++i) {
            QRect part = cavities[i].adjusted(6, 6, -6, -6);
            if (scene == Scene::ShortShot && i == 1) {
                part.setBottom(part.top() + part.height() * 2 / 3);  // bottom third missing
            }
            p.setPen(Qt::NoPen);
            p.setBrush(Grey(214));
            p.drawRoundedRect(part, 20, 20);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Grey(185), 8));
            p.drawLine(part.left() + 40, part.center().y(), part.right() - 40, part.center().y());
        }
    } else if (scene == Scene::PartLeft) {
        p.setPen(Qt::NoPen);
        p.setBrush(Grey(212));
        p.drawRoundedRect(QRect(1180, 600, 150, 110), 16,
                          16);  // a box stuck in the right cavity
    }
}

// Fixed sensor noise, the same for every picture of a camera so only the part
// differs.
int Noise(int x, int y, int camera) {
    quint32 h = static_cast<quint32>(x) * 73856093u ^ static_cast<quint32>(y) * 19349663u ^
                static_cast<quint32>(camera + 1) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<int>(h % 9) - 4;
}

QImage Draw(int camera, Scene scene) {
    QImage canvas(kWidth, kHeight, QImage::Format_RGB32);
    {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        DrawPlate(p, camera);
        if (camera == 0) {
            DrawRoundCavity(p, scene);
        } else {
            DrawBoxCavities(p, scene);
        }
    }
    QImage grey(kWidth, kHeight, QImage::Format_Grayscale8);
    for (int y = 0; y < kHeight; ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
        uchar* out = grey.scanLine(y);
        for (int x = 0; x < kWidth; ++x) {
            out[x] = static_cast<uchar>(qBound(0, qGray(in[x]) + Noise(x, y, camera), 255));
        }
    }
    return grey;
}

bool Save(const QImage& grey, const QString& path, bool colour) {
    if (colour) {
        return grey.convertToFormat(QImage::Format_RGB32).save(path, "BMP");
    }
    QVector<QRgb> table(256);
    for (int i = 0; i < 256; ++i) {
        table[i] = qRgb(i, i, i);
    }
    return grey.convertToFormat(QImage::Format_Indexed8, table).save(path, "BMP");
}

}  // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        args << QString::fromLocal8Bit(argv[i]);
    }
    const bool colour = args.removeAll(QStringLiteral("--colour")) > 0;
    if (args.size() != 1 || args.first().startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "usage: demo-data <folder> [--colour]\n");
        return 2;
    }
    const QDir out(args.first());
    int failures = 0;
    for (int camera = 0; camera < 2; ++camera) {
        const QString cameraDir = QStringLiteral("camera%1").arg(camera + 1);
        const WorkDirLayout layout(out.path());
        if (!out.mkpath(cameraDir) || !QDir().mkpath(layout.simulatedCameraDir(camera))) {
            std::fprintf(stderr, "demo-data: cannot create folders in %s\n",
                         qPrintable(out.path()));
            return 1;
        }
        for (const Picture& picture : kPictures) {
            const QImage image = Draw(camera, picture.scene);
            const QString path = out.filePath(
                QStringLiteral("%1/%2.bmp").arg(cameraDir, QLatin1String(picture.name)));
            failures += Save(image, path, colour) ? 0 : 1;
            if (picture.scene == Scene::Product || picture.scene == Scene::Empty) {
                const int slot = picture.scene == Scene::Product ? 0 : 1;
                failures += Save(image, layout.simulatedCameraImage(camera, slot), colour) ? 0 : 1;
            }
        }
    }
    if (failures > 0) {
        std::fprintf(stderr, "demo-data: %d pictures could not be written\n", failures);
        return 1;
    }
    QTextStream(stdout) << "demo-data: pictures written to " << out.absolutePath() << "\n";
    return 0;
}

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "ui/camera/CameraView.h"
#include "ui/main/ViewTransform.h"

namespace {

// A white disc on black, as a round part on the mould.
QImage DiscPicture(const QSize& size, const QPoint& centre, int radius) {
    QImage picture(size, QImage::Format_Grayscale8);
    picture.fill(0);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(centre) + QPointF(0.5, 0.5), radius, radius);
    return picture;
}

// Bounding box of the bright pixels of the rendered view.
QRect BrightBox(const QImage& shot) {
    const QImage grey = shot.convertToFormat(QImage::Format_Grayscale8);
    int left = grey.width(), top = grey.height(), right = -1, bottom = -1;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            if (line[x] > 128) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

struct Layout {
    const char* name;
    QSize view;
    QSize picture;
    int zoomSteps;  // steps of the single-camera zoom around the view's centre
};

}  // namespace

// A disc in the frame is painted as a disc in every panel shape, at the place where a touch
// reads the same image point back.
TEST(CameraViewProportions, DiscStaysRoundAndTouchesMapBack) {
    const Layout layouts[] = {
        {"one camera", {1640, 960}, {1920, 1080}, 0},
        {"two cameras", {815, 960}, {1920, 1080}, 0},
        {"five cameras", {815, 300}, {1920, 1080}, 0},
        {"eight cameras", {540, 300}, {1280, 1024}, 0},
        {"tall panel", {400, 900}, {1280, 1024}, 0},
        {"zoomed", {1640, 960}, {1920, 1080}, 3},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const QPoint centre(layout.picture.width() / 2 + 40, layout.picture.height() / 2 - 30);
        const int radius = layout.picture.height() * 2 / 5;
        CameraView view(0);
        view.resize(layout.view);
        view.setImage(DiscPicture(layout.picture, centre, radius));
        ViewTransform transform;
        transform.setCentre(QPointF(layout.view.width() / 2.0, layout.view.height() / 2.0));
        for (int i = 0; i < layout.zoomSteps; ++i) {
            transform.scale(1);
        }
        view.setTransform(&transform);

        const QRect disc = BrightBox(view.grab().toImage());
        ASSERT_FALSE(disc.isEmpty());
        if (layout.zoomSteps == 0) {
            EXPECT_NEAR(double(disc.width()) / disc.height(), 1.0, 0.01)
                << disc.width() << " x " << disc.height();
            // The whole picture is shown: the disc is not cut.
            const QPointF top = view.toWidget(QPointF(centre.x(), centre.y() - radius));
            EXPECT_NEAR(disc.top(), top.y(), 2.0);
        } else {
            // Cut by the view's edges: only the full height is compared with the mapping.
            const QPointF a = view.toWidget(QPointF(centre.x(), centre.y() - radius));
            const QPointF b = view.toWidget(QPointF(centre.x(), centre.y() + radius));
            EXPECT_GT(b.y() - a.y(), layout.view.height());
        }
        // The disc is painted where the mapping puts its centre.
        const QPointF mapped = view.toWidget(QPointF(centre) + QPointF(0.5, 0.5));
        if (layout.zoomSteps == 0) {
            EXPECT_NEAR((disc.left() + disc.right() + 1) / 2.0, mapped.x(), 2.0);
            EXPECT_NEAR((disc.top() + disc.bottom() + 1) / 2.0, mapped.y(), 2.0);
        }
        // A touch reads back the image pixel painted under the finger, anywhere on the picture.
        const QRectF shown =
            QRectF(view.toWidget(QPointF(0, 0)),
                   view.toWidget(QPointF(layout.picture.width(), layout.picture.height())))
                .intersected(QRectF(QPointF(0, 0), QSizeF(layout.view)));
        for (int y = int(shown.top()) + 1; y < shown.bottom(); y += 37) {
            for (int x = int(shown.left()) + 1; x < shown.right(); x += 53) {
                const QPoint pixel = view.toImage(QPoint(x, y));
                const QPointF from = view.toWidget(pixel);
                const QPointF to = view.toWidget(pixel + QPoint(1, 1));
                EXPECT_TRUE(from.x() <= x && x < to.x() && from.y() <= y && y < to.y())
                    << "touch " << x << "," << y << " read as " << pixel.x() << "," << pixel.y();
            }
        }
        if (layout.zoomSteps > 0) {
            // Zoomed in, each image point has pixels of its own: it reads back exactly.
            const QPoint point = view.toImage(QPoint(layout.view.width() / 3, 100));
            EXPECT_EQ(view.toImage(view.toWidget(QPointF(point) + QPointF(0.5, 0.5)).toPoint()),
                      point);
        }
    }
}

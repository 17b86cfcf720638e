// A GigE Vision camera on the loopback that shows a picture file: Aravis's fake camera whose
// frames are drawn from the file (grey), read again whenever the file changes. The demo points
// it at the pictures the virtual machine shows its cameras, so the monitor judges them through
// the GenICam path. It listens on 127.0.0.1 only.
//
//   genicam-fake --picture FILE [--serial TEXT] [--seconds N]
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <mutex>

#undef signals
#undef slots
#include <arv.h>

namespace {

struct Picture {
    QString path;
    std::mutex lock;  // the fake fills frames on its own thread
    QImage grey;
    QDateTime modified;
    qint64 checkedMs = 0;

    void refresh() {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (now - checkedMs < 100) {
            return;
        }
        checkedMs = now;
        const QFileInfo info(path);
        if (!info.exists() || info.lastModified() == modified) {
            return;
        }
        QImage image(path);
        if (!image.isNull()) {
            grey = image.convertToFormat(QImage::Format_Grayscale8);
            modified = info.lastModified();
        }
    }
};

void Fill(ArvBuffer* buffer, void* data, guint32, guint32, ArvPixelFormat format) {
    auto* picture = static_cast<Picture*>(data);
    // The fake sizes its buffers for width x height of the pixel format; the data length is
    // only set once the frame is filled.
    auto* out = static_cast<uchar*>(const_cast<void*>(arv_buffer_get_data(buffer, nullptr)));
    const int width = arv_buffer_get_image_width(buffer);
    const int height = arv_buffer_get_image_height(buffer);
    if (!out || format != ARV_PIXEL_FORMAT_MONO_8) {
        return;
    }
    std::lock_guard<std::mutex> locker(picture->lock);
    picture->refresh();
    for (int y = 0; y < height; ++y) {
        uchar* row = out + size_t(y) * width;
        std::memset(row, 0, width);
        if (y < picture->grey.height()) {
            std::memcpy(row, picture->grey.constScanLine(y), qMin(width, picture->grey.width()));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Picture picture;
    QByteArray serial = "MMDEMOGV0790";
    int seconds = 0;
    const QStringList args = app.arguments();
    for (int k = 1; k + 1 < args.size(); k += 2) {
        if (args[k] == QLatin1String("--picture")) {
            picture.path = args[k + 1];
        } else if (args[k] == QLatin1String("--serial")) {
            serial = args[k + 1].toLatin1();
        } else if (args[k] == QLatin1String("--seconds")) {
            seconds = args[k + 1].toInt();
        }
    }
    if (picture.path.isEmpty() || args.size() % 2 == 0) {
        std::fprintf(stderr, "usage: genicam-fake --picture FILE [--serial TEXT] [--seconds N]\n");
        return 2;
    }
    ArvGvFakeCamera* camera = arv_gv_fake_camera_new("127.0.0.1", serial.constData());
    if (!camera || !arv_gv_fake_camera_is_running(camera)) {
        std::fprintf(stderr, "genicam-fake: cannot listen on 127.0.0.1 (port 3956 in use?)\n");
        g_clear_object(&camera);
        return 1;
    }
    arv_fake_camera_set_fill_pattern(arv_gv_fake_camera_get_fake_camera(camera), &Fill, &picture);
    std::printf("genicam-fake: camera %s on 127.0.0.1 showing %s\n", serial.constData(),
                qPrintable(picture.path));
    std::fflush(stdout);
    if (seconds > 0) {
        QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    }
    const int status = app.exec();
    g_object_unref(camera);
    return status;
}

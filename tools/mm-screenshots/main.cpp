// Renders every screen for a person to look at (see ScreenTour.h), in one language.
//
//   mm-screenshots <factory dir> <output dir> [--language zh|en|tw|ja]
//        PNGs at 1920 x 1080 (any platform); with --check also lists every text that does not
//        fit its widget and exits 3 when there is one
//   mm-screenshots <factory dir> --show <ready file> [--language ...]
//        shows the 2-camera window on the screen, writes the ready file, and stays until its
//        stop file appears
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTextStream>
#include <QWidget>
#include <cstdio>

#include "ScreenTour.h"
#include "TextFit.h"
#include "app/AppGlobals.h"
#include "app/TextCatalogue.h"
#include "ui/MApplication.h"

namespace {

// The window with the box that opens over it, centred, as the panel shows them.
QImage Picture(const TourScreen& screen) {
    QImage shot = screen.window->grab().toImage();
    if (screen.over) {
        QPainter painter(&shot);
        const QImage over = screen.over->grab().toImage();
        painter.drawImage(
            QPoint((shot.width() - over.width()) / 2, (shot.height() - over.height()) / 2), over);
    }
    return shot;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: mm-screenshots <factory dir> <output dir> [--language zh|en|tw|ja] "
                 "[--check]\n"
                 "       mm-screenshots <factory dir> --show <ready file> "
                 "[--language zh|en|tw|ja]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    MApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    int language = 0;
    const int languageAt = args.indexOf(QStringLiteral("--language"));
    if (languageAt > 0) {
        language = TourLanguages().indexOf(args.value(languageAt + 1));
        if (language < 0) {
            return Usage();
        }
        args.erase(args.begin() + languageAt, args.begin() + languageAt + 2);
    }
    const bool check = args.removeAll(QStringLiteral("--check")) > 0;
    if (args.size() < 3) {
        return Usage();
    }
    FillTextCatalogue();
    g_languageIndex = language;
    const QString factory = QDir(args[1]).absolutePath();
    if (args[2] == QLatin1String("--show")) {
        return args.size() > 3 ? ShowMainWindow(factory, language, QDir(args[3]).absolutePath())
                               : Usage();
    }
    const QString outDir = QDir(args[2]).absolutePath();
    QDir().mkpath(outDir);
    QTextStream out(stdout);
    int faults = 0;
    QString error;
    const bool ok = TourScreens(
        factory, language,
        [&](const TourScreen& screen) {
            const QString file = outDir + QLatin1Char('/') + screen.name + QStringLiteral(".png");
            if (!Picture(screen).save(file)) {
                return false;
            }
            out << file << "\n";
            if (check) {
                for (const TextFault& fault : TextFaults({screen.window, screen.over})) {
                    out << "  does not fit: " << fault.describe() << "\n";
                    ++faults;
                }
            }
            out.flush();
            return true;
        },
        &error);
    if (!ok) {
        std::fprintf(stderr, "mm-screenshots: %s\n", qPrintable(error));
        return 1;
    }
    return faults > 0 ? 3 : 0;
}

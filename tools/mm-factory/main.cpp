// mm-factory: lays out the factory working directory from the text seeds in resources/factory.
//
//   mm-factory SEEDS OUT
//
// SEEDS/tree/...        copied as they are
// SEEDS/db/.../X.db.sql executed into OUT/.../X.db (a fresh SQLite file)
// SEEDS/images.txt      one image a line: path width height kind colour [label]; drawn
// SEEDS/help/*.txt      each rendered as a help page OUT/help/<name>.png (likewise help-en)
// OUT is emptied first, so the result depends on the seeds alone.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <cstdio>

namespace {

// Always returns false, so a caller can report and give up in one statement, or put it after ||
// behind a call that may fail.
bool fail(const QString& text) {
    std::fprintf(stderr, "mm-factory: %s\n", qPrintable(text));
    return false;
}

bool ensureParent(const QString& path) {
    return QDir().mkpath(QFileInfo(path).absolutePath());
}

// Walks files only, so an empty folder in the seeds does not appear in the output, and a missing
// source folder counts as nothing to copy. QFile::copy refuses to overwrite, which is why this has
// to run on an emptied output folder.
bool copyTree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        if (!ensureParent(target) || !QFile::copy(source, target)) {
            return fail(QStringLiteral("cannot copy %1").arg(source));
        }
    }
    return true;
}

// Splits a seed into statements at semicolons that end a line.
QStringList statements(const QString& text) {
    QStringList result;
    QString current;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // Comment lines go before the semicolon test; otherwise a comment ending in a semicolon
        // would cut a statement in two. The test knows nothing of quoting, so a line inside a
        // multi-line string that starts with two dashes is dropped as well.
        if (line.trimmed().startsWith(QLatin1String("--"))) {
            continue;
        }
        current += line + QLatin1Char('\n');
        // Only a semicolon at the end of a line splits. "INSERT ...; INSERT ...;" on one line
        // stays a single entry, so a seed must start each statement on a new line.
        if (line.trimmed().endsWith(QLatin1Char(';'))) {
            result << current.trimmed();
            current.clear();
        }
    }
    // A last statement without a closing semicolon still counts.
    if (!current.trimmed().isEmpty()) {
        result << current.trimmed();
    }
    return result;
}

bool buildDatabases(const QString& from, const QString& to) {
    QDirIterator it(from, {QStringLiteral("*.sql")}, QDir::Files, QDirIterator::Subdirectories);
    int n = 0;
    while (it.hasNext()) {
        const QString seed = it.next();
        QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(seed);
        // For example, db/a/X.db.sql becomes a/X.db under the output folder.
        target.chop(4);  // ".sql"
        ensureParent(target);
        // The tree was copied earlier and may hold a file of this name. Without the removal the
        // seed would run against that file instead of an empty database.
        QFile::remove(target);
        QFile file(seed);
        if (!file.open(QIODevice::ReadOnly)) {
            return fail(QStringLiteral("cannot read %1").arg(seed));
        }
        const QString text = QString::fromUtf8(file.readAll());
        // Each seed gets its own connection name, since Qt keeps connections in a registry by
        // name.
        const QString name = QStringLiteral("seed%1").arg(n++);
        {
            // The inner block ends the life of db and query before removeDatabase runs; Qt warns
            // that a connection is still in use if either one survives.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(target);
            if (!db.open()) {
                return fail(
                    QStringLiteral("cannot create %1: %2").arg(target, db.lastError().text()));
            }
            // One transaction around the whole seed spares SQLite a commit for each statement. A
            // seed must therefore not contain its own BEGIN.
            db.transaction();
            QSqlQuery query(db);
            for (const QString& statement : statements(text)) {
                if (!query.exec(statement)) {
                    return fail(QStringLiteral("%1: %2\n%3")
                                    .arg(seed, query.lastError().text(), statement));
                }
            }
            db.commit();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    return true;
}

void drawArrow(QPainter& p, const QRectF& r, int direction) {
    // direction: 0 up, 1 down, 2 left, 3 right
    QPainterPath path;
    const QPointF c = r.center();
    // The triangle reaches s from the centre each way, so it scales with the shorter side: a 40 by
    // 40 image gives a 39 by 39 rectangle and s = 11.7. Y grows downwards, so the upward tip is at
    // c.y() - s.
    const qreal s = std::min(r.width(), r.height()) * 0.3;
    QPolygonF tri;
    switch (direction) {
        case 0:
            tri << QPointF(c.x(), c.y() - s) << QPointF(c.x() - s, c.y() + s)
                << QPointF(c.x() + s, c.y() + s);
            break;
        case 1:
            tri << QPointF(c.x(), c.y() + s) << QPointF(c.x() - s, c.y() - s)
                << QPointF(c.x() + s, c.y() - s);
            break;
        case 2:
            tri << QPointF(c.x() - s, c.y()) << QPointF(c.x() + s, c.y() - s)
                << QPointF(c.x() + s, c.y() + s);
            break;
        default:
            tri << QPointF(c.x() + s, c.y()) << QPointF(c.x() - s, c.y() - s)
                << QPointF(c.x() - s, c.y() + s);
            break;
    }
    p.setBrush(QColor(0xe8, 0xe8, 0xe8));
    // The painter is left without a pen; drawImage sets a new one before it writes a label.
    p.setPen(Qt::NoPen);
    p.drawPolygon(tri);
}

// Expects at least five fields, which drawImages checks. Numbers that do not parse become 0 and
// are refused with the size test. Words from the sixth on are joined again with single spaces, so
// "a.png 80 40 button #336699 Go on" has the label "Go on".
bool drawImage(const QString& out, const QStringList& f) {
    const QString path = out + QLatin1Char('/') + f[0];
    const int w = f[1].toInt();
    const int h = f[2].toInt();
    const QString kind = f[3];
    const QColor colour(f[4]);
    const QString label = f.mid(5).join(QLatin1Char(' '));
    if (w <= 0 || h <= 0 || !colour.isValid()) {
        return fail(QStringLiteral("bad image line for %1").arg(f[0]));
    }
    QImage image(w, h, QImage::Format_ARGB32);
    // Whatever the shape leaves uncovered, such as the corners of a button, stays see-through.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts a one-pixel outline on pixel centres and keeps it inside the
    // image: for a width of 40 it runs from 0.5 to 39.5.
    const QRectF r(0.5, 0.5, w - 1.0, h - 1.0);
    if (kind == QLatin1String("fill")) {
        p.fillRect(image.rect(), colour);
    } else if (kind == QLatin1String("gradient")) {
        QLinearGradient g(0, 0, 0, h);
        g.setColorAt(0, colour.lighter(130));
        g.setColorAt(1, colour.darker(130));
        p.fillRect(image.rect(), g);
    } else if (kind == QLatin1String("button")) {
        p.setPen(colour.darker(160));
        p.setBrush(colour);
        p.drawRoundedRect(r, 6, 6);
    } else if (kind == QLatin1String("lamp")) {
        p.setPen(colour.darker(180));
        p.setBrush(colour);
        p.drawEllipse(r.adjusted(2, 2, -2, -2));
    } else if (kind.startsWith(QLatin1String("arrow-"))) {
        p.setPen(colour.darker(160));
        p.setBrush(colour);
        p.drawRoundedRect(r, 6, 6);
        // Cuts off "arrow-". Any ending other than up, down or left is drawn pointing right.
        const QString d = kind.mid(6);
        drawArrow(p, r,
                  d == QLatin1String("up")     ? 0
                  : d == QLatin1String("down") ? 1
                  : d == QLatin1String("left") ? 2
                                               : 3);
    } else if (kind == QLatin1String("symbol")) {
        p.setPen(colour.darker(160));
        p.setBrush(colour);
        p.drawRoundedRect(r, 6, 6);
    } else {
        return fail(QStringLiteral("unknown image kind %1").arg(kind));
    }
    if (!label.isEmpty()) {
        QFont font(QStringLiteral("DejaVu Sans"));
        // Text takes half the image height but at least 8 pixels: 20 for a height of 40, 8 for a
        // height of 12.
        font.setPixelSize(std::max(8, h / 2));
        font.setBold(true);
        p.setFont(font);
        p.setPen(QColor(0xf0, 0xf0, 0xf0));
        p.drawText(image.rect(), Qt::AlignCenter, label);
    }
    // Painting has to end before the image is replaced or saved below.
    p.end();
    ensureParent(path);
    // RGB32 has no transparency, so the untouched areas of a .bmp come out black.
    if (path.endsWith(QLatin1String(".bmp"))) {
        image = image.convertToFormat(QImage::Format_RGB32);
    }
    return image.save(path) || fail(QStringLiteral("cannot write %1").arg(path));
}

bool drawImages(const QString& seedFile, const QString& out) {
    QFile file(seedFile);
    // The image list is optional: no file means no images, not an error.
    if (!file.exists()) {
        return true;
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return fail(QStringLiteral("cannot read %1").arg(seedFile));
    }
    QTextStream in(&file);
    // Must precede the first read; the stream would otherwise decode labels with the codec of the
    // locale.
    in.setCodec("UTF-8");
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The size test comes first because drawImage indexes up to the fifth field. When drawing
        // fails, its own message is followed by this one with the whole line.
        if (f.size() < 5 || !drawImage(out, f)) {
            return fail(QStringLiteral("bad image line: %1").arg(line));
        }
    }
    return true;
}

// Takes the text files directly in the folder, not those in subfolders. A missing folder yields no
// pages and still succeeds.
bool renderHelp(const QString& from, const QString& to) {
    QDirIterator it(from, {QStringLiteral("*.txt")}, QDir::Files);
    while (it.hasNext()) {
        const QString seed = it.next();
        QFile file(seed);
        if (!file.open(QIODevice::ReadOnly)) {
            return fail(QStringLiteral("cannot read %1").arg(seed));
        }
        const QString text = QString::fromUtf8(file.readAll());
        QImage page(1024, 700, QImage::Format_RGB32);
        page.fill(QColor(0x1e, 0x22, 0x26));
        QPainter p(&page);
        QFont font(QStringLiteral("SimHei"));
        font.setPixelSize(22);
        p.setFont(font);
        p.setPen(QColor(0xe8, 0xe8, 0xe8));
        // The margins leave 944 by 620 pixels for the text. The page does not grow, so longer help
        // text is cut off.
        p.drawText(page.rect().adjusted(40, 40, -40, -40), Qt::TextWordWrap, text);
        p.end();
        const QString target =
            to + QLatin1Char('/') + QFileInfo(seed).completeBaseName() + QStringLiteral(".png");
        ensureParent(target);
        if (!page.save(target)) {
            return fail(QStringLiteral("cannot write %1").arg(target));
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // QGuiApplication picks its platform when constructed, so the default must be set first.
    // Offscreen lets the tool draw fonts without a display, and a value already set wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QFont::insertSubstitutions(QStringLiteral("SimHei"), {QStringLiteral("WenQuanYi Zen Hei"),
                                                          QStringLiteral("Noto Sans CJK SC")});
    // Qt has removed the options it handles itself from this list, so three entries are the
    // program, SEEDS and OUT.
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: mm-factory SEEDS OUT\n");
        return 2;
    }
    const QString seeds = QDir(args[1]).absolutePath();
    const QString out = QDir(args[2]).absolutePath();
    // Deletes everything below OUT, so OUT must be a folder of its own and must not contain the
    // seeds.
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    // The order matters: the tree copy cannot overwrite, while the later steps may replace what it
    // laid down. The first failing step skips the rest.
    const bool ok =
        copyTree(seeds + QStringLiteral("/tree"), out) &&
        buildDatabases(seeds + QStringLiteral("/db"), out) &&
        drawImages(seeds + QStringLiteral("/images.txt"), out) &&
        renderHelp(seeds + QStringLiteral("/help"), out + QStringLiteral("/help")) &&
        renderHelp(seeds + QStringLiteral("/help-en"), out + QStringLiteral("/help-en"));
    return ok ? 0 : 1;
}

// The main window's screens of the tour (see ScreenTour.h).
#include <qcustomplot.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include <QElapsedTimer>
#include <QPushButton>
#include <QThread>
#include <functional>
#include "ScreenTour.h"
#include "app/AppGlobals.h"
#include "app/DeploySettings.h"
#include "app/SharedPixmaps.h"
#include "app/TextCatalogue.h"
#include "app/WorkDirLayout.h"
#include "camera/CameraStation.h"
#include "core/MonitorCore.h"
#include "detection/DetectionController.h"
#include "detection/StationCycleCamera.h"
#include "params/ParamStore.h"
#include "roi/RoiCircle.h"
#include "roi/RoiEditSession.h"
#include "roi/RoiPolygon.h"
#include "roi/RoiRect.h"
#include "stats/ResultDatabase.h"
#include "stats/ResultStore.h"
#include "ui/MApplication.h"
#include "ui/camera/AreaSettingsMenu.h"
#include "ui/camera/CameraView.h"
#include "ui/camera/ImagePicker.h"
#include "ui/kit/DateTimePicker.h"
#include "ui/kit/Keypads.h"
#include "ui/kit/PasswordBox.h"
#include "ui/kit/TimeRangeField.h"
#include "ui/kit/TouchLineEdit.h"
#include "ui/main/CameraGrid.h"
#include "ui/main/CameraPanel.h"
#include "ui/main/CameraPanelTitle.h"
#include "ui/main/MainWindow.h"
#include "ui/main/PageNavigator.h"
#include "ui/review/StatisticsDialog.h"
#include "ui/review/TemperatureChart.h"

namespace {

// Width and height of the drawn camera frames and, in the tour, of the main window too. The region
// coordinates further down are laid out over a frame of this size, so a change here means moving
// the regions and the dark part drawn for the NG alarm as well.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A mould-like picture per camera, so every panel shows a frame of its own.
void DrawCameraPictures(const WorkDirLayout& layout, int cameras) {
    // Only the background tells the cameras apart: camera 0 is filled with grey 70, camera 7 with
    // 126. The plate and its four discs, centred at x 520, 820, 1120 and 1420, are the same for
    // each camera.
    for (int c = 0; c < cameras; ++c) {
        QImage picture(kWidth, kHeight, QImage::Format_Grayscale8);
        picture.fill(70 + 8 * c);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(40, 40, 40), 8));
        painter.setBrush(QColor(150, 150, 150));
        painter.drawRoundedRect(QRect(260, 160, kWidth - 520, kHeight - 320), 40, 40);
        painter.setBrush(QColor(215, 215, 215));
        for (int k = 0; k < 4; ++k) {
            painter.drawEllipse(QPoint(520 + 300 * k, kHeight / 2), 110, 110);
        }
        // The painter has to let go of the image before it is written to disk.
        painter.end();
        QDir().mkpath(layout.simulatedCameraDir(c));
        // Both frames of a camera start out identical. RenderNgAlarm later overwrites frame 1 to
        // get a frame that differs from the clean one.
        for (int k = 0; k < 2; ++k) {
            picture.save(layout.simulatedCameraImage(c, k));
        }
    }
}

// The language the monitor starts in is the one stored with the parameters.
bool StoreLanguage(const WorkDirLayout& layout, int language) {
    // The factory database is copied only when the directory has no parameter database yet, and
    // QFile::copy would refuse to overwrite one. A failed copy ends the preparation.
    if (!QFile::exists(layout.paramDb()) &&
        !QFile::copy(layout.factoryParamDb(), layout.paramDb())) {
        return false;
    }
    if (!OpenParamDatabase()) {
        return false;
    }
    SystemParams record;
    LoadSystemParams(record);
    // The loaded record goes back unchanged; the language travels through the global instead. It
    // is set after the load, so a value read from the database cannot replace the requested one
    // before the save.
    g_languageIndex = language;
    // The result is kept rather than returned at once, so the database is closed after a failed
    // save too.
    const bool ok = SaveSystemParams(record);
    CloseParamDatabase();
    return ok;
}

// A working directory with the factory parameters installed in the given language and the given
// simulated cameras.
bool Prepare(const QString& factory, const QString& root, int cameras, int language) {
    if (!CopyTree(factory, root)) {
        return false;
    }
    const WorkDirLayout layout(root);
    // The current layout and the process directory are switched before the parameter database is
    // opened, because OpenParamDatabase is given no path. Both are process-wide, so each call
    // redirects everything to the new root, and two prepared directories cannot be in use side by
    // side.
    WorkDirLayout::setCurrent(layout);
    QDir::setCurrent(root);
    if (!StoreLanguage(layout, language)) {
        return false;
    }
    // The settings are loaded from the copied tree first and then overridden, so that the tour's
    // values win over the factory ones. This has to be finished before a MonitorCore is built, as
    // the callers do after Prepare returns.
    DeploySettings::Load(layout.deploySettings());
    DeploySettings::Set(QStringLiteral("General/unattended"), true);
    DeploySettings::Set(QStringLiteral("system/dry_run"), true);
    DeploySettings::Set(QStringLiteral("io/device"), QString());
    DeploySettings::Set(QStringLiteral("simulation/cameras"), cameras);
    DrawCameraPictures(layout, cameras);
    LoadSharedPixmaps();
    return true;
}

// Brings a newly shown window to a state worth capturing: one cycle run for the frames, one
// refresh of the window, then the event queue. The five passes let events posted while handling
// earlier ones, such as layout followed by paint, take effect, yet end even if timers keep posting
// more.
void Settle(MonitorCore& core, MainWindow& window) {
    if (core.cycle()) {
        core.cycle()->Run();  // the stations pull their first frames
    }
    window.RefreshTask();
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

// Captures the main window for one camera count and mode. Of the modes, only the NG alarm changes
// what is done here; another value merely ends up in the picture's name, as in "main-2cam-mode0"
// for two cameras and mode 0.
bool Render(const QString& factory, int language, const ScreenVisitor& visit, int cameras,
            int mode) {
    // Declared first so that it is destroyed last: the directory is removed only after the window
    // and the core, which work in it, are gone. The window in turn follows the core it refers to.
    // The other screens keep the same order.
    QTemporaryDir dir;
    if (!dir.isValid() || !Prepare(factory, dir.path(), cameras, language)) {
        return false;
    }
    MonitorCore core;
    MainWindow window(core);
    window.setFixedSize(kWidth, kHeight);
    window.show();
    if (mode == static_cast<int>(ScreenMode::NgAlarm)) {
        window.navigator().ShowNgAlarm(-1);
    }
    Settle(core, window);
    // The visitor's answer is held back so that the I/O is shut down whether or not it accepted
    // the picture.
    const bool ok =
        visit({QStringLiteral("main-%1cam-mode%2").arg(cameras).arg(mode), &window, nullptr});
    core.shutdownIo();
    return ok;
}

// The main window with the numeric keypad, the character keyboard and the password box open.
bool RenderKit(const QString& factory, int language, const ScreenVisitor& visit) {
    QTemporaryDir dir;
    if (!dir.isValid() || !Prepare(factory, dir.path(), 2, language)) {
        return false;
    }
    MonitorCore core;
    MainWindow window(core);
    window.setFixedSize(kWidth, kHeight);
    window.show();
    Settle(core, window);
    TouchLineEdit field(&window);
    // Near the top: the keypads keep clear of the bottom of the platform's screen, which offscreen
    // is smaller than the window.
    field.setGeometry(760, 120, 400, 60);
    field.setText(QStringLiteral("25"));
    field.show();
    bool ok = true;
    // After one refusal the visitor is not called again, but the remaining steps still run, so the
    // widgets get hidden and the function reaches shutdownIo.
    const auto shoot = [&](const QString& name, QWidget* over) {
        QCoreApplication::processEvents();
        ok = ok && visit({name, &window, over});
    };
    Keypads::instance().openNumberPad(&field);
    shoot(QStringLiteral("keypad"), nullptr);
    // Each input aid is hidden before the next one opens, so that a picture shows just one of
    // them. The same field serves both keypads and is switched to character mode in between.
    Keypads::instance().hideAll();
    field.setCharacterMode(true);
    Keypads::instance().openCharacterKeyboard(&field);
    shoot(QStringLiteral("keyboard"), nullptr);
    Keypads::instance().hideAll();
    field.hide();
    // The callback answers 0 whatever is typed; nothing is entered here, the box is only shown. It
    // is handed to the visitor as the widget over the window, while the keypad shots pass none.
    PasswordBox box([](const QString&) { return 0; }, &window);
    box.show();
    shoot(QStringLiteral("password-box"), &box);
    box.hide();
    core.shutdownIo();
    return ok;
}

// A rectangle, a circle and a polygon over the mould picture, in both detections.
void AddRegionOfEachShape(CameraRegionTable& table) {
    const QPoint polygon[] = {{1380, 250}, {1640, 300}, {1600, 520}, {1420, 560}, {1330, 420}};
    // The order gives each detection's regions their indexes on an empty table: 0 rectangle, 1
    // circle, 2 polygon. RenderAreaSettings selects the circle by index 1, and RenderNgAlarm draws
    // its part inside the rectangle. The table takes ownership of each shape.
    for (int d = 0; d < 2; ++d) {
        table.AddRegion(d, std::make_unique<RoiRect>(QRect(300, 260, 420, 300)), kFuncDefect, 3, 25,
                        100);
        table.AddRegion(d, std::make_unique<RoiCircle>(1120, 700, 150, 60), kFuncSpot, 12800, 80,
                        500);
        table.AddRegion(d, std::make_unique<RoiPolygon>(5, polygon), kFuncDefect, 3, 25, 100);
    }
}

// Null when the navigator has no such page or it is of another class, so callers check before
// using it.
AreaSettingsMenu* AreaPage(MainWindow& window) {
    return qobject_cast<AreaSettingsMenu*>(window.navigator().page(PageKind::AreaPage));
}

// Unlike Settle this runs no cycle and refreshes no task; it only lets pending events through, so
// a selection, an open browser or an alarm set up by the caller is still there when the picture is
// taken.
bool Shoot(MainWindow& window, const ScreenVisitor& visit, const QString& name) {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    return visit({name, &window, nullptr});
}

// Area settings on one camera: a region of each shape, the circle selected with its parameter
// panel open; then the image browser open on the OK records.
bool RenderAreaSettings(const QString& factory, int language, const ScreenVisitor& visit) {
    QTemporaryDir dir;
    if (!dir.isValid() || !Prepare(factory, dir.path(), 1, language)) {
        return false;
    }
    // A dozen archived OK pictures of each detection for the browser's list.
    const WorkDirLayout layout(dir.path());
    const QDateTime first(QDate(2026, 3, 14), QTime(8, 0));
    for (int d = 0; d < 2; ++d) {
        QDir().mkpath(layout.archiveDir(0, d, false));
        for (int i = 0; i < 12; ++i) {
            // The pictures are 37 minutes apart: the first at 08:00, the second at 08:37, the
            // twelfth at 14:47. The same time goes into the file name and, below, into the
            // modification time.
            const QDateTime t = first.addSecs(37 * 60 * i);
            // Like an archived result image: the mould picture with its verdict.
            QImage picture = QImage(layout.simulatedCameraImage(0, 0))
                                 .scaled(960, 540)
                                 .convertToFormat(QImage::Format_RGB32);
            QPainter painter(&picture);
            QFont font(QStringLiteral("SimHei"));
            font.setPixelSize(26);
            painter.setFont(font);
            painter.setPen(Qt::green);
            painter.drawText(5, 40, QStringLiteral("OK"));
            painter.end();
            const QString file = layout.archiveDir(0, d, false) + QLatin1Char('/') +
                                 t.toString(QStringLiteral("yyyy-MM-dd_hh.mm.ss")) +
                                 QStringLiteral(".jpg");
            picture.save(file);
            QFile f(file);
            // Setting a file time needs an open file, and ReadWrite opens it without truncating
            // the picture just saved. It comes after the save because writing would set the time
            // to now.
            if (f.open(QIODevice::ReadWrite)) {
                f.setFileTime(t, QFileDevice::FileModificationTime);
            }
        }
    }
    MonitorCore core;
    MainWindow window(core);  // builds the camera stations
    if (core.stations().empty()) {
        return false;
    }
    // The regions go into the committed table before the area page is opened; the check on the
    // session's region count further down confirms that they arrived there.
    AddRegionOfEachShape(core.stations()[0]->committed);
    window.setFixedSize(kWidth, kHeight);
    window.show();
    Settle(core, window);
    // This comes after Settle because a template is made from a frame, and the first frames are
    // pulled there.
    for (int d = 0; d < 2; ++d) {
        if (StationCycleCamera* camera = core.cycleCamera(0)) {
            camera->SaveReTrainImage(d);  // the mould picture as template 0
        }
    }
    window.navigator().OpenAreaSettings();
    AreaSettingsMenu* area = AreaPage(window);
    CameraView* view = window.grid()->panels()[0]->view();
    RoiEditSession* session = area ? area->session(0) : nullptr;
    if (!session || session->table().RegionCount(session->detection()) < 3) {
        return false;
    }
    session->select(1);
    view->refreshPanel();
    bool ok = Shoot(window, visit, QStringLiteral("area-settings"));
    session->clearSelection();
    view->refreshPanel();
    ImagePicker* picker = window.imagePicker();
    // The browser is opened by raising the title's signal by name, as a touch on its button would.
    // A wrong name gives no compile error, so the visibility test below is what shows that it
    // worked.
    QMetaObject::invokeMethod(window.grid()->panels()[0]->setRoiTitle(), "imageBrowserToggled");
    picker->selectSource(int(PictureSource::OkRecords));
    // An empty list counts as a failure too, since the picture is meant to show the archived
    // records.
    ok = picker->isVisible() && picker->model().rowCount() > 0 && ok;
    ok = ok && Shoot(window, visit, QStringLiteral("image-browser"));
    picker->hide();
    core.shutdownIo();
    return ok;
}

// The NG alarm screen on one camera after a real judgement: templates taken from the clean
// picture, then a frame with a part left in the first region; the cycle boxes what it found.
bool RenderNgAlarm(const QString& factory, int language, const ScreenVisitor& visit) {
    QTemporaryDir dir;
    if (!dir.isValid() || !Prepare(factory, dir.path(), 1, language)) {
        return false;
    }
    // Frame 1 is changed before the core exists, so the stations find the altered file when they
    // come to it; frame 0 stays clean for the templates.
    const QString dirty = WorkDirLayout::current().simulatedCameraImage(0, 1);
    QImage picture = QImage(dirty).convertToFormat(QImage::Format_Grayscale8);
    {
        // The inner scope ends the painter before the picture is saved.
        QPainter painter(&picture);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(25, 25, 25));
        // The dark ellipse spans x 560 to 650 and y 330 to 390, inside the first region (x 300 to
        // 720, y 260 to 560) and above the discs, so it stands out against the even grey of the
        // plate.
        painter.drawEllipse(QRect(560, 330, 90, 60));
    }
    if (!picture.save(dirty)) {
        return false;
    }
    MonitorCore core;
    MainWindow window(core);  // builds the camera stations
    StationCycleCamera* camera = core.cycleCamera(0);
    DetectionController* cycle = core.cycle();
    if (!camera || !cycle) {
        return false;
    }
    AddRegionOfEachShape(core.stations()[0]->committed);
    window.setFixedSize(kWidth, kHeight);
    window.show();
    Settle(core, window);
    // Read once and reused, so the detection that is judged is the one that was trained, even if
    // the cycle moves on during the second Settle.
    const int d = cycle->currentDetection();
    // The template is saved before training, and both come before the frames advance; otherwise
    // the part could be learned as belonging to the clean mould.
    camera->SaveReTrainImage(d);
    camera->Train(d);
    camera->NextSimulatedFrame();  // the clean picture (k = 0) once more
    camera->NextSimulatedFrame();  // the picture with the part left in the mould
    Settle(core, window);
    // The judgement is made first and CheckNG then acts on it. The test below demands both the
    // alarm mode and at least one box, so an alarm screen without a finding is never passed to the
    // visitor.
    cycle->RunAlgorithm(0, d);
    cycle->CheckNG();
    CameraView* view = window.grid()->panels()[0]->view();
    if (cycle->screenMode() != ScreenMode::NgAlarm || view->ngBoxes().isEmpty()) {
        return false;
    }
    view->startAlarmBlink();
    const bool ok = Shoot(window, visit, QStringLiteral("ng-alarm"));
    core.shutdownIo();
    return ok;
}

// Waits up to 60 seconds for a condition while keeping the event loop turning, since work finished
// elsewhere may report back through queued events. The condition is tested first, so one already
// met returns at once; the short sleep keeps the loop from taking a whole processor core.
bool WaitUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 60000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// A day of two cameras with two detections every 30 s, NG now and then (more in the afternoon),
// and two temperature regions over the last quarter of an hour; written in one transaction, as
// the store would after a day of cycles (one write per record would take minutes).
bool GenerateDay(const QString& workDir, const QDateTime& end) {
    QVector<ResultRecord> records;
    const QDateTime start(end.date(), QTime(0, 0));
    int n = 0;
    for (QDateTime t = start; t < end; t = t.addSecs(30), ++n) {
        const int hour = t.time().hour();
        // An NG falls on every 9th step from 13:00 to 17:00 and on every 23rd to 27th otherwise;
        // at 8 o'clock it is 23 + 3 = 26.
        const int every = hour >= 13 && hour < 17 ? 9 : 23 + hour % 5;
        for (int camera = 0; camera < 2; ++camera) {
            for (int detect = 0; detect < 2; ++detect) {
                // Only detection 0 of camera 0 and detection 1 of camera 1 can be NG, the latter
                // shifted by 7 + 3 = 10 steps. Step 1560 is 13:00, so camera 0 has its first
                // afternoon NG at step 1566, a multiple of 9, which is 13:03.
                const bool ng = (n + 7 * camera + 3 * detect) % every == 0 && detect == camera;
                records << MakeResultRecord(camera, detect, t, t.addMSecs(200 + 40 * camera),
                                            {{0, ng ? 120 : 3, 0, 100}}, {ng ? 0 : 1}, ng ? 0 : 1);
            }
        }
    }
    for (int s = 900; s >= 0; s -= 5) {
        const QDateTime t = end.addSecs(-s);
        // One sample every 5 seconds gives 181 samples. The wave repeats after 36 of them, or 3
        // minutes, and takes the first temperature from 92 up to 101 and back.
        const int wave = (s / 5) % 36;
        const int t1 = 92 + (wave < 18 ? wave : 36 - wave) / 2;
        // The second temperature wanders between 105 and 111 and jumps to 123 on every 50th count,
        // above its limit of 120. With s counting down, that happens at 750, 500, 250 and 0
        // seconds before the end, so the last sample is an NG.
        const int t2 = 105 + ((s / 5) % 50 == 0 ? 18 : (s / 5) % 7);
        records << MakeResultRecord(0, 0, t, t, {{9, t1, 80, 120, 95}, {9, t2, 80, 120, 95}},
                                    {1, t2 <= 120 ? 1 : 0}, t2 <= 120 ? 1 : 0);
    }
    ResultDb::ScopedConnection connection(QStringLiteral("TourDayDB"),
                                          WorkDirLayout(workDir).resultDb());
    // The table has to exist before the insert, and a failure at one step skips those after it.
    return connection.isOpen() && ResultDb::EnsureReportTable(connection.db()) &&
           ResultDb::InsertRecords(connection.db(), records);
}

// Needs no factory tree, core or main window: the dialogs read from a store over a generated
// database. As Prepare is not called, the language is set directly and the directory is passed on
// explicitly instead of relying on the current layout.
bool RenderReview(int language, const ScreenVisitor& visit) {
    QTemporaryDir dir;
    if (!dir.isValid()) {
        return false;
    }
    g_languageIndex = language;
    const QDateTime end(QDate(2026, 3, 14), QTime(23, 59, 0));
    if (!GenerateDay(dir.path(), end)) {
        return false;
    }
    // The store and the chart are given a clock fixed at the end of the generated day, so "now"
    // falls on the data and the pictures do not depend on when the tour runs.
    ResultStore store(dir.path(), true, nullptr, [end] { return end; });
    if (!WaitUntil([&] { return store.IsLoaded(); })) {
        return false;
    }
    bool ok = true;
    {
        StatisticsDialog dialog(store, 2, 2);
        dialog.range()->setRange(QDateTime(end.date(), QTime(0, 0)), end);
        dialog.show();
        dialog.SlotConfirm();
        // The search is over only when the store is idle and the dialog has enabled its button
        // again; a picture taken earlier could show a half-filled dialog.
        ok = WaitUntil([&] { return !store.IsSearching() && dialog.confirmButton()->isEnabled(); });
        QCoreApplication::processEvents();
        ok = ok && visit({QStringLiteral("statistics"), &dialog, nullptr});
    }
    {
        TemperatureChart chart(store, 2, 2, nullptr, [end] { return end; });
        chart.show();
        chart.startLive();
        QCoreApplication::processEvents();
        // A touch on the curve five minutes back: the tracer and its label.
        QCustomPlot* plot = chart.plot();
        // The time is turned into a pixel through the plot's own axis, which counts seconds since
        // the epoch. The events processed just before let the plot take its size and range, on
        // which this conversion depends.
        const QPoint at(
            int(plot->xAxis->coordToPixel(double(end.addSecs(-300).toSecsSinceEpoch()))),
            plot->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(plot, &press);
        // A release reports no buttons still held, unlike the press. Both events are delivered
        // synchronously and stay owned by this function, so they can live on the stack.
        QMouseEvent release(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(plot, &release);
        QCoreApplication::processEvents();
        ok = ok && visit({QStringLiteral("temperature-chart"), &chart, nullptr});
    }
    return ok;
}

}  // namespace

// Runs the screens one after another and stops at the first failure; a full run calls the visitor
// 16 times, 8 of them for the camera counts and modes. The error text is written only on failure,
// so the pointer must be valid then.
bool TourMainScreens(const QString& factory, int language, const ScreenVisitor& visit,
                     QString* error) {
    for (int cameras : {1, 2, 5, 8}) {
        for (int mode : {0, 2}) {
            if (!Render(factory, language, visit, cameras, mode)) {
                *error = QStringLiteral("%1 cameras, mode %2 failed").arg(cameras).arg(mode);
                return false;
            }
        }
    }
    if (!RenderKit(factory, language, visit)) {
        *error = QStringLiteral("keypads or password box failed");
        return false;
    }
    if (!RenderAreaSettings(factory, language, visit) || !RenderNgAlarm(factory, language, visit)) {
        *error = QStringLiteral("area settings, image browser or NG alarm failed");
        return false;
    }
    if (!RenderReview(language, visit)) {
        *error = QStringLiteral("statistics or temperature chart failed");
        return false;
    }
    return true;
}

// Shows the live window for an outside process to inspect, and talks to it through files:
// readyFile appears with the geometry, and a file of the same name plus ".stop" ends the run.
// Returns 1 if the preparation fails, otherwise the event loop's exit code.
int ShowMainWindow(const QString& factory, int language, const QString& readyFile) {
    QTemporaryDir dir;
    if (!dir.isValid() || !Prepare(factory, dir.path(), 2, language)) {
        return 1;
    }
    MonitorCore core;
    MainWindow window(core);
    window.show();
    Settle(core, window);
    QTimer poll;
    int waited_ms = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Counts timer ticks, not measured time, so the limit is about a minute. It ends the run
        // even if the stop file never comes.
        waited_ms += 100;
        if (QFile::exists(readyFile + QStringLiteral(".stop")) || waited_ms > 60000) {
            QCoreApplication::quit();
        }
    });
    poll.start(100);
    // The one-second delay lets the platform place and size the window first. The file then reads,
    // for example, "window 0,0 1920x1080 screen 1920x1080". The lambdas capture locals by
    // reference, which holds because the loop runs inside this function.
    QTimer::singleShot(1000, [&] {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QFile ready(readyFile);
        if (ready.open(QIODevice::WriteOnly)) {
            QTextStream(&ready) << "window " << window.geometry().x() << ','
                                << window.geometry().y() << ' ' << window.width() << 'x'
                                << window.height() << " screen " << screen.width() << 'x'
                                << screen.height() << '\n';
        }
    });
    const int code = QCoreApplication::exec();
    core.shutdownIo();
    return code;
}

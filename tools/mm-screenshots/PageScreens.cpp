// The parameter screens of the tour (see ScreenTour.h): every page of the parameter page,
// every tab of the parameter dialog, the two IO pages and the version library over a listing
// served on 127.0.0.1.
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QScreen>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include "ScreenTour.h"
#include "app/AppGlobals.h"
#include "app/DeploySettings.h"
#include "app/SharedPixmaps.h"
#include "app/TextCatalogue.h"
#include "app/WorkDirLayout.h"
#include "params/OperationRecords.h"
#include "params/ParamStore.h"
#include "params/ParameterEditSession.h"
#include "params/SystemParams.h"
#include "ui/MApplication.h"
#include "ui/pages/CameraOrderDialog.h"
#include "ui/pages/IoNamesPage.h"
#include "ui/pages/MultiDetectionIoPage.h"
#include "ui/pages/ParameterDialog.h"
#include "ui/pages/ParameterPage.h"
#include "ui/pages/VersionDialog.h"

// Qt's platform interface (exported by QtGui, header not installed): the offscreen platform's
// screen is 800 x 600 and only a platform report changes it.
class QWindowSystemInterface {
  public:
    // The linker binds this call by its full signature, so the name, the static kind and the three
    // parameter types have to match what QtGui exports; any difference shows up as an unresolved
    // symbol.
    static void handleScreenGeometryChange(QScreen* screen, const QRect& newGeometry,
                                           const QRect& newAvailableGeometry);
};

namespace {

// Index pages of an update server, answered on 127.0.0.1 from this thread.
class ListingServer : public QTcpServer {
  public:
    // Both sides of the HTTP exchange run on this thread, so requests are answered only while an
    // event loop is turning. One newConnection signal can stand for several waiting clients, hence
    // the loop that empties the queue.
    ListingServer() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                // The socket is the context object, so the handler goes away with it.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system pick a free port; url() reads the chosen one back, so it is
        // meaningful only after this call.
        listen(QHostAddress::LocalHost, 0);
    }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }
    // A folder's index: one line per entry, names padded with blanks as the server writes them.
    void addFolder(const QString& path, const QStringList& entries) {
        QByteArray page = "<html>\r\n<body>\r\n<h1>Index of " + path.toUtf8() +
                          "</h1><hr><pre><a href=\"../\">../</a>\r\n";
        for (const QString& entry : entries) {
            const QByteArray name = entry.toUtf8();
            // The blanks follow the closing tag and bring the date to a fixed column: "V17/" has 4
            // characters and gets 47 blanks, "Z93_17.4.0.11.tar.gz" has 20 and gets 31. Names of
            // 50 characters or more still get one. A trailing slash marks a folder, which shows
            // "-" in place of a size.
            page += "<a href=\"" + name + "\">" + name + "</a>" +
                    QByteArray(qMax(1, 51 - name.size()), ' ') + "14-Dec-2026 01:00" +
                    (name.endsWith('/') ? "       -" : "  812345") + "\r\n";
        }
        // Keyed by the exact path with its trailing slash: "/monitor/V17" without it would be
        // answered with 404.
        m_pages[path] = page + "</pre><hr></body>\r\n</html>\r\n";
    }

  private:
    // Runs once per arriving chunk. Chunks are gathered per socket until the blank line that ends
    // the headers has come, and then one reply is sent.
    void answer(QTcpSocket* socket) {
        m_requests[socket] += socket->readAll();
        const QByteArray request = m_requests[socket];
        if (!request.contains("\r\n\r\n")) {
            return;
        }
        m_requests.remove(socket);
        // "GET /monitor/V17/ HTTP/1.1" splits at the blanks into three parts, and part 1 is the
        // path. value() yields an empty array for a line with no second part, which then matches
        // no page.
        const QString path = QString::fromUtf8(request.split(' ').value(1));
        const bool known = m_pages.contains(path);
        const QByteArray body = known ? m_pages.value(path) : QByteArray("not found");
        socket->write(QByteArray("HTTP/1.1 ") + (known ? "200 OK" : "404 Not Found") +
                      "\r\nContent-Type: text/html\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Closes only after the pending bytes are written; the disconnected signal then deletes
        // the socket.
        socket->disconnectFromHost();
    }
    QMap<QString, QByteArray> m_pages;
    QMap<QTcpSocket*, QByteArray> m_requests;
};

}  // namespace

// Sets up the directory, the settings, the database and the parameters in that order, then builds
// each screen in a block of its own, so that it is destroyed before the next one and before the
// database closes. Once `ok` is false no further visitor call is made, but the remaining screens
// are still built and the closing steps still run.
bool TourPageScreens(const QString& factory, int language, const ScreenVisitor& visit,
                     QString* error) {
    QTemporaryDir work;
    if (!work.isValid() || !CopyTree(factory, work.path())) {
        *error = QStringLiteral("cannot lay out the working directory");
        return false;
    }
    // The relative paths below, such as PARAM.db, resolve against the current directory, so this
    // has to come before them.
    QDir::setCurrent(work.path());
    WorkDirLayout::setCurrent(WorkDirLayout(work.path()));
    DeploySettings::Set(QStringLiteral("system/dry_run"), true);
    DeploySettings::Set(QStringLiteral("General/unattended"), true);
    LoadSharedPixmaps();
    // A database already at the top of the directory is kept; the default group's copy only fills
    // a gap, and it must be in place before the database is opened.
    if (QFile::exists(QStringLiteral("paraGroup/default/PARAM.db")) &&
        !QFile::exists(QStringLiteral("PARAM.db"))) {
        QFile::copy(QStringLiteral("paraGroup/default/PARAM.db"), QStringLiteral("PARAM.db"));
    }
    OpenParamDatabase();
    LoadSystemParams(*g_params);
    g_languageIndex = EffectiveLanguage(language);
    // Set before the copy that follows, so that both parameter sets carry it.
    g_params->show_factory_parameters = 1;  // the page then shows every field
    *g_editParams = *g_params;
    OperationRecords::Instance().Open();
    RecordOperation(QStringLiteral("screen tour"));

    ParameterEditSession session(*g_params, *g_editParams, {}, {});
    PageServices services;
    services.session = &session;
    services.userLevel = [] { return 2; };
    // Questions are answered "no" at once and messages are dropped, so a page that asks through
    // these services cannot hold up the tour with a box.
    services.ask = [](const QString&) { return false; };
    services.inform = [](const QString&) {};
    services.cameraCount = 2;

    bool ok = true;
    {
        ParameterPage page(services);
        page.setGeometry(0, 0, 1920, 1080);
        page.showPage();
        for (int p : {ParameterPage::kSystem, ParameterPage::kCamera, ParameterPage::kInputOutput,
                      ParameterPage::kAdvanced, ParameterPage::kRecords}) {
            page.DoChangePage(p);
            // The picture's name carries the numeric value of the page constant, so renumbering
            // the constants renames the pictures.
            ok = ok && visit({QStringLiteral("parameter-page-%1").arg(p), &page, nullptr});
        }
        // The loop ended on the records page; this goes back to the input/output page before its
        // two sub-pages are shown.
        page.DoChangePage(ParameterPage::kInputOutput);
        page.SlotShowCustomIONameWidget();
        ok = ok && visit({QStringLiteral("parameter-page-io-names"), &page, nullptr});
        page.SlotShowIOWidget();
        ok = ok && visit({QStringLiteral("parameter-page-multi-io"), &page, nullptr});
    }
    {
        CameraOrderDialog order(services);
        order.show();
        // Delivers the events that show() left pending before the visitor looks at the dialog.
        QCoreApplication::processEvents();
        ok = ok && visit({QStringLiteral("camera-order-dialog"), &order, nullptr});
    }
    {
        ParameterDialog dialog(services);
        dialog.show();
        // The count comes from the dialog itself, so an added tab is visited without a change
        // here. Names count from 0.
        for (int tab = 0; tab < dialog.tabs()->count(); ++tab) {
            dialog.tabs()->setCurrentIndex(tab);
            ok = ok && visit({QStringLiteral("parameter-dialog-tab%1").arg(tab), &dialog, nullptr});
        }
        dialog.hide();
    }
    {
        // The version library over three folders; the first holds two pages of versions. Sized
        // by the screen: the panel's.
        const QRect panel(0, 0, 1920, 1080);
        // Has to precede the dialog, which takes its size from the screen. The report may be
        // queued, so the events are processed before going on.
        QWindowSystemInterface::handleScreenGeometryChange(QGuiApplication::primaryScreen(), panel,
                                                           panel);
        QCoreApplication::processEvents();
        // Declared before the dialog and therefore destroyed after it, so the listing stays
        // reachable for the dialog's whole life.
        ListingServer server;
        QStringList first;
        for (int i = 1; i <= 5; ++i) {
            // Gives Z93_17.4.0.11.tar.gz up to Z93_17.4.0.15.tar.gz.
            first << QStringLiteral("Z93_17.4.0.%1.tar.gz").arg(10 + i);
        }
        server.addFolder(QStringLiteral("/monitor/"),
                         {QStringLiteral("V17/"), QStringLiteral("V16/"), QStringLiteral("Test/")});
        server.addFolder(QStringLiteral("/monitor/V17/"), first);
        server.addFolder(QStringLiteral("/monitor/V16/"),
                         {QStringLiteral("Z93_16.2.0.3.tar.xz"), QStringLiteral("z93_16.1.rar")});
        server.addFolder(QStringLiteral("/monitor/Test/"), {QStringLiteral("Z93/")});
        server.addFolder(QStringLiteral("/monitor/Test/Z93/"),
                         {QStringLiteral("Z93_trial.tar.gz"), QStringLiteral("readme.txt")});
        UpdateSettings settings;
        settings.baseUrl = server.url(QStringLiteral("/monitor/"));
        settings.installDir = work.path() + QStringLiteral("/bin-DOD");
        settings.backupDir = work.path();
        VersionDialog dialog(settings);
        QEventLoop loop;
        QObject::connect(&dialog, &VersionDialog::ready, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        // A quit() that arrives before exec() has no effect, so a listing that is already complete
        // must not be waited for. Otherwise the loop ends on ready or after 10 seconds; after a
        // timeout listingReady() is still false and the tour fails below.
        if (!dialog.listingReady()) {
            loop.exec();
        }
        dialog.show();
        ok = ok && dialog.listingReady() &&
             visit({QStringLiteral("version-dialog"), &dialog, nullptr});
    }
    OperationRecords::Instance().Close();
    CloseParamDatabase();
    if (!ok) {
        *error = QStringLiteral("a parameter screen or the version library failed");
    }
    return ok;
}

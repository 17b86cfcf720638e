// Renders the parameter screens for a person to look at: every page of the parameter page,
// every tab of the parameter dialog and the two IO pages, in a fresh working directory copied
// from the factory one.
//
//   mm-page-shots <factory dir> <output dir> [language 0-3]
//
// Operating-system commands are only logged and no question waits.
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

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
#include "ui/pages/IoNamesPage.h"
#include "ui/pages/MultiDetectionIoPage.h"
#include "ui/pages/ParameterDialog.h"
#include "ui/pages/ParameterPage.h"

namespace {

// Copies depth first and stops at the first failure, leaving what was copied so far. A missing
// source is an error here. Hidden entries are skipped, because the filter does not ask for them.
bool CopyTree(const QString& from, const QString& to) {
    QDir source(from);
    if (!source.exists() || !QDir().mkpath(to)) {
        return false;
    }
    for (const QFileInfo& entry :
         source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir() ? !CopyTree(entry.filePath(), target)
                          : !QFile::copy(entry.filePath(), target)) {
            return false;
        }
    }
    return true;
}

// Prints the outcome of each picture and also returns it, so that main can go on after a failure
// and still report it at the end.
bool Save(QWidget* widget, const QString& dir, const QString& name) {
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    const bool ok = widget->grab().save(path);
    QTextStream(stdout) << (ok ? "wrote " : "FAILED ") << path << "\n";
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to happen before the application object exists, since that is when Qt chooses its
    // platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    MApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: mm-page-shots <factory dir> <output dir> [language]\n");
        return 2;
    }
    // Both paths are made absolute before the current directory changes below; a relative output
    // path would otherwise land in the temporary folder.
    const QString factory = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString output = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    QDir().mkpath(output);
    // Removed with its contents when main returns, so whatever the pages write never reaches the
    // factory folder.
    QTemporaryDir work;
    if (!work.isValid() || !CopyTree(factory, work.path())) {
        std::fprintf(stderr, "cannot lay out the working directory\n");
        return 1;
    }
    // The relative PARAM.db paths below resolve against this directory.
    QDir::setCurrent(work.path());
    WorkDirLayout::setCurrent(WorkDirLayout(work.path()));
    DeploySettings::Set(QStringLiteral("system/dry_run"), true);
    DeploySettings::Set(QStringLiteral("General/unattended"), true);
    FillTextCatalogue();
    LoadSharedPixmaps();
    // The default set is used only if the copied folder has no PARAM.db of its own.
    if (QFile::exists(QStringLiteral("paraGroup/default/PARAM.db")) &&
        !QFile::exists(QStringLiteral("PARAM.db"))) {
        QFile::copy(QStringLiteral("paraGroup/default/PARAM.db"), QStringLiteral("PARAM.db"));
    }
    OpenParamDatabase();
    LoadSystemParams(*g_params);
    // Without a third argument the language is 0; text that is not a number also reads as 0.
    g_languageIndex = argc > 3 ? EffectiveLanguage(QString::fromLatin1(argv[3]).toInt()) : 0;
    // Set before the copy on the next line, so that the current and the edited parameters agree on
    // it.
    g_params->show_factory_parameters = 1;  // the page then shows every field
    *g_editParams = *g_params;
    OperationRecords::Instance().Open();
    RecordOperation(QStringLiteral("mm-page-shots"));

    // Declared ahead of the pages, which receive a pointer to it through services, so it outlives
    // them.
    ParameterEditSession session(*g_params, *g_editParams, {}, {});
    PageServices services;
    services.session = &session;
    services.userLevel = [] { return 2; };
    // Any question is answered no at once, and notices are dropped.
    services.ask = [](const QString&) { return false; };
    services.inform = [](const QString&) {};
    services.cameraCount = 2;

    // Combined with &= so that one failed picture does not stop the others but still makes the
    // exit status 1.
    bool ok = true;
    {
        // The block destroys the page before the records and the parameter database are closed
        // below.
        ParameterPage page(services);
        page.setGeometry(0, 0, 1920, 1080);
        page.showPage();
        for (int p : {ParameterPage::kSystem, ParameterPage::kCamera, ParameterPage::kInputOutput,
                      ParameterPage::kAdvanced, ParameterPage::kRecords}) {
            page.DoChangePage(p);
            ok &= Save(&page, output, QStringLiteral("parameter-page-%1").arg(p));
        }
        // The loop ended on the records page, so the input/output page is selected again before
        // its two sub-views are opened.
        page.DoChangePage(ParameterPage::kInputOutput);
        page.SlotShowCustomIONameWidget();
        ok &= Save(&page, output, QStringLiteral("parameter-page-io-names"));
        page.SlotShowIOWidget();
        ok &= Save(&page, output, QStringLiteral("parameter-page-multi-io"));
    }
    {
        ParameterDialog dialog(services);
        dialog.show();
        // The tab count is read from the dialog, so added tabs are pictured without a change here.
        for (int tab = 0; tab < dialog.tabs()->count(); ++tab) {
            dialog.tabs()->setCurrentIndex(tab);
            ok &= Save(&dialog, output, QStringLiteral("parameter-dialog-tab%1").arg(tab));
        }
        dialog.hide();
    }
    OperationRecords::Instance().Close();
    CloseParamDatabase();
    return ok ? 0 : 1;
}

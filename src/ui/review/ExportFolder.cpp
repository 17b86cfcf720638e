/*
 * Runs the folder choice and then a modal question, so that a caller goes on only with a non-empty
 * path.
 */
#include "ui/review/ExportFolder.h"

#include "app/TextCatalogue.h"
#include "ui/kit/ConfirmBox.h"

namespace {
constexpr int kMsgReallyExport = 994;
constexpr int kMsgChoosePath = 995;
}  // namespace

QString ConfirmedExportFolder(QWidget* parent, const std::function<QString()>& choose,
                              const std::function<void(const QString&)>& message,
                              QPointer<QDialog>& openBox) {
    const QString folder = choose ? choose() : QString();
    if (folder.isEmpty()) {
        message(UiText(kMsgChoosePath));
        return QString();
    }
    ConfirmBox ask(ConfirmBox::TwoButtons, parent);
    ask.setText(UiText(kMsgReallyExport));
    // openBox is a QPointer, so it turns null by itself when ask, a local object, is destroyed on
    // return.
    openBox = &ask;
    return ask.exec() == QDialog::Accepted ? folder : QString();
}

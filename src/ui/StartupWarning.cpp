/*
 * Shows a start-up warning in a box built on the spot and holds the caller until it is closed, or
 * just logs the text when nobody is present.
 */
#include "ui/StartupWarning.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtDebug>

#include "app/DeploySettings.h"

void ShowStartupWarning(const QString& text) {
    // This return comes before the box is built, since exec() would wait for a click that nobody
    // can give.
    if (DeploySettings::Unattended()) {
        qWarning().noquote() << "warning shown unattended:"
                             << QString(text).replace(QLatin1String("\r\n"), QLatin1String(" "));
        return;
    }
    QDialog box(nullptr, Qt::Dialog | Qt::FramelessWindowHint);
    box.setModal(true);
    box.setStyleSheet(
        QStringLiteral("QDialog { background: #2b3138; border: 2px solid #4a545e; }"
                       "QLabel { color: #e8e8e8; font-family: SimHei; font-size: 24px; }"
                       "QPushButton { min-width: 160px; min-height: 56px; font-size: 22px; }"));
    auto* layout = new QVBoxLayout(&box);
    layout->setContentsMargins(32, 32, 32, 24);
    auto* label = new QLabel(text, &box);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    auto* ok = new QPushButton(QStringLiteral("OK"), &box);
    QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignCenter);
    // Runs its own event loop, so start-up continues only after the box is closed.
    box.exec();
}

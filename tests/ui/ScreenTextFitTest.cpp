#include <gtest/gtest.h>

#include <QMap>
#include <QTextStream>

#include "ScreenTour.h"
#include "TextFit.h"
#include "support/MonitorUiTest.h"
#include "support/TestSupport.h"

namespace {

class ScreenTextFit : public MonitorUiTest {};

}  // namespace

// Every screen of the tour in every language: each visible button, label, tab, header section
// and combo entry shows its whole text. The table lists the faults per screen and language.
TEST_F(ScreenTextFit, EveryTextFitsItsWidgetInEveryLanguage) {
    const QStringList& languages = TourLanguages();
    QStringList screens;
    QMap<QString, QStringList> faults;  // "screen/language" -> descriptions
    for (int language = 0; language < languages.size(); ++language) {
        QString error;
        const bool toured = TourScreens(
            FactoryPath(QString()), language,
            [&](const TourScreen& screen) {
                if (!screens.contains(screen.name)) {
                    screens << screen.name;
                }
                QStringList& list = faults[screen.name + QLatin1Char('/') + languages[language]];
                screen.window->grab();  // paints what the widgets draw themselves
                if (screen.over) {
                    screen.over->grab();
                }
                for (const TextFault& fault : TextFaults({screen.window, screen.over})) {
                    list << fault.describe();
                }
                return true;
            },
            &error);
        ASSERT_TRUE(toured) << languages[language].toStdString() << ": " << error.toStdString();
    }
    ASSERT_GE(screens.size(), 25);

    QString table;
    QTextStream out(&table);
    out << QStringLiteral("%1").arg(QStringLiteral("screen"), -26);
    for (const QString& language : languages) {
        out << QStringLiteral("%1").arg(language, 5);
    }
    out << "\n";
    QStringList details;
    int total = 0;
    for (const QString& screen : screens) {
        out << QStringLiteral("%1").arg(screen, -26);
        for (const QString& language : languages) {
            const QStringList& list = faults[screen + QLatin1Char('/') + language];
            out << QStringLiteral("%1").arg(
                list.isEmpty() ? QStringLiteral("ok") : QString::number(list.size()), 5);
            for (const QString& fault : list) {
                details << screen + QLatin1Char('/') + language + QStringLiteral(": ") + fault;
            }
            total += list.size();
        }
        out << "\n";
    }
    out.flush();
    EXPECT_EQ(total, 0) << table.toStdString() << details.join(QLatin1Char('\n')).toStdString();
}

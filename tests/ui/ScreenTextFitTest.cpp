#include <gtest/gtest.h>

#include <QMap>
#include <QTextStream>

#include "ScreenTour.h"
#include "TextFit.h"
#include "support/MonitorUiTest.h"
#include "support/TestSupport.h"

namespace {

// One case per language (0-3): each tours every screen once.
class ScreenTextFit : public MonitorUiTest, public ::testing::WithParamInterface<int> {};

}  // namespace

// Every screen of the tour in one language: each visible button, label, tab, header section and
// combo entry shows its whole text. On failure the table lists the faults per screen.
TEST_P(ScreenTextFit, EveryTextFitsItsWidget) {
    const int language = GetParam();
    const QString name = TourLanguages().value(language);
    QStringList screens;
    QMap<QString, QStringList> faults;  // screen -> descriptions
    QString error;
    const bool toured = TourScreens(
        FactoryPath(QString()), language,
        [&](const TourScreen& screen) {
            screens << screen.name;
            screen.window->grab();  // paints what the widgets draw themselves
            if (screen.over) {
                screen.over->grab();
            }
            for (const TextFault& fault : TextFaults({screen.window, screen.over})) {
                faults[screen.name] << fault.describe();
            }
            return true;
        },
        &error);
    ASSERT_TRUE(toured) << name.toStdString() << ": " << error.toStdString();
    ASSERT_GE(screens.size(), 25);

    QString table;
    QTextStream out(&table);
    out << QStringLiteral("%1%2\n").arg(QStringLiteral("screen"), -26).arg(name, 5);
    QStringList details;
    int total = 0;
    for (const QString& screen : screens) {
        const QStringList& list = faults[screen];
        out << QStringLiteral("%1%2\n")
                   .arg(screen, -26)
                   .arg(list.isEmpty() ? QStringLiteral("ok") : QString::number(list.size()), 5);
        for (const QString& fault : list) {
            details << screen + QLatin1Char('/') + name + QStringLiteral(": ") + fault;
        }
        total += list.size();
    }
    out.flush();
    EXPECT_EQ(total, 0) << table.toStdString() << details.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, ScreenTextFit, ::testing::Values(0, 1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return TourLanguages().value(info.param).toStdString();
                         });

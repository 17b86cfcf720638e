/*
 * Checks that PageNavigator answers its queries from the pages registered with it. Plain widgets
 * on one shown host stand in for the pages, so the answers can rest only on registration and
 * visibility. The test goes from no page, through registered and hidden, to shown and hidden
 * again, and ends with the area page.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

#include "app/TouchGate.h"
#include "core/MonitorCore.h"
#include "io/FakeBoardLink.h"
#include "support/TestSupport.h"
#include "ui/main/PageNavigator.h"

namespace {

// Both timeouts are 0 and the actions are empty, so touch handling changes nothing during the
// test.
class IdleTouch : public TouchTarget {
  public:
    int AutoLogoutSeconds() const override { return 0; }
    int ScreenOffSeconds() const override { return 0; }
    void RestartLogoutTimer(int) override {}
    void RestartScreenOffTimer(int) override {}
    bool ScreenIsOff() const override { return false; }
    void WakeScreen() override {}
};

}  // namespace

// The cycle's questions about the full pages are answered from the registered pages: shown,
// hidden on request, and an area page stays open until the operator leaves it.
TEST(PageNavigator, AnswersFromTheRegisteredPages) {
    TempWorkDir dir;
    MonitorCore core(WorkDirLayout(dir.path()), std::make_unique<FakeBoardLink>());
    IdleTouch touch;
    QWidget host;
    PageNavigator navigator(core, touch, &host);
    host.show();
    EXPECT_FALSE(navigator.ParameterDialogShown());  // nothing registered

    QWidget parameters(&host), area(&host), other(&host), help(&host);
    navigator.registerPage(PageKind::ParameterDialog, &parameters);
    navigator.registerPage(PageKind::AreaPage, &area);
    navigator.registerPage(PageKind::OtherDialog, &other);
    navigator.registerPage(PageKind::Help, &help);
    // Hiding each page sets the known start from which the three queries must answer false.
    for (QWidget* page : {&parameters, &area, &other, &help}) {
        page->hide();
    }
    EXPECT_FALSE(navigator.ParameterDialogShown());
    EXPECT_FALSE(navigator.AreaPageShown());
    EXPECT_FALSE(navigator.OtherDialogShown());

    navigator.showPage(PageKind::ParameterDialog);
    navigator.showPage(PageKind::OtherDialog);
    navigator.showPage(PageKind::Help);
    EXPECT_TRUE(navigator.ParameterDialogShown());
    EXPECT_TRUE(navigator.OtherDialogShown());
    navigator.HideParameterDialog();
    navigator.HideHelp();
    EXPECT_FALSE(navigator.ParameterDialogShown());
    // Help is checked on the widget itself.
    EXPECT_FALSE(help.isVisible());
    // Hiding the parameter dialog and help must leave the third shown page alone.
    EXPECT_TRUE(navigator.OtherDialogShown());

    navigator.OpenAreaSettings();
    QCoreApplication::processEvents();  // a queued leave would run here
    EXPECT_TRUE(navigator.AreaPageShown());
    navigator.leaveAreaSettings();
    EXPECT_FALSE(navigator.AreaPageShown());
}

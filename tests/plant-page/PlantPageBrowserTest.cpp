// The plant page in a real headless chromium: three monitors on a real broker, an NG with its
// picture, a monitor that drops off, the language and the result list.
#include <fstream>
#include <thread>

#include "PlantFixtures.h"
#include "PlantServerFixture.h"
#include "TestPublisher.h"
#include "WebDriver.h"

namespace {

class PlantPageBrowserTest : public PlantServerFixture {
  protected:
    // Polls a script in the page until it returns the wanted value (bounded).
    bool pageShows(const std::string& script, const Json::Value& wanted) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
        while (std::chrono::steady_clock::now() < end) {
            last_ = browser_.run(script);
            if (last_ == wanted) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    static std::string tileQuery(const std::string& machine, const std::string& tail) {
        return "const t = document.querySelector('#tiles .tile[data-machine=\"" + machine +
               "\"]'); return t ? " + tail + " : null;";
    }

    WebDriver browser_;
    Json::Value last_;
};

TEST_F(PlantPageBrowserTest, ThreeMachinesNgPictureOfflineLanguagesAndResults) {
    const std::string url = startServer();
    ASSERT_FALSE(url.empty());
    std::vector<std::unique_ptr<TestPublisher>> monitors;
    for (const std::string id : {"M1", "M2", "M10"}) {
        monitors.push_back(std::make_unique<TestPublisher>("monitor-" + id));
        monitors.back()->setOfflineWill(id);
        ASSERT_TRUE(monitors.back()->connect(broker_.port()));
    }
    TestPublisher& m1 = *monitors[0];
    TestPublisher& m2 = *monitors[1];
    TestPublisher& m10 = *monitors[2];
    ASSERT_TRUE(m1.publish("mouldmonitor/M1/status", fixtures::status("M1", "Operational"), true));
    ASSERT_TRUE(m2.publish("mouldmonitor/M2/status", fixtures::status("M2", "Operational"), true));
    ASSERT_TRUE(
        m10.publish("mouldmonitor/M10/status", fixtures::status("M10", "Halted", true), true));
    ASSERT_TRUE(m1.publish("mouldmonitor/M1/result", fixtures::result("M1", 1, "OK")));
    ASSERT_TRUE(m2.publish("mouldmonitor/M2/result", fixtures::result("M2", 1, "OK")));

    std::string error;
    ASSERT_TRUE(browser_.start(&error)) << error;
    ASSERT_TRUE(browser_.open(url));
    ASSERT_TRUE(browser_.selectOption("#language", "en")) << browser_.lastError();
    ASSERT_TRUE(pageShows("return document.querySelectorAll('#tiles .tile').length;", 3)) << last_;
    // Halted before operational; names in their natural order.
    EXPECT_TRUE(
        pageShows("return Array.from(document.querySelectorAll('#tiles .tile'))"
                  ".map(t => t.dataset.machine).join(',');",
                  "M10,M1,M2"))
        << last_;
    EXPECT_TRUE(pageShows(tileQuery("M10",
                                    "t.querySelector('.state-text').textContent + '|' + "
                                    "(t.querySelector('.state svg') !== null) + '|' + "
                                    "t.querySelector('.alarm').textContent"),
                          "Halted|true|Alarm"))
        << last_;

    // M2 judges NG: verdict, picture, alarm and its new place among the halted.
    ASSERT_TRUE(m2.publish("mouldmonitor/M2/ngimage", fixtures::ngPicture(), true));
    ASSERT_TRUE(m2.publish("mouldmonitor/M2/result", fixtures::result("M2", 2, "NG")));
    ASSERT_TRUE(m2.publish("mouldmonitor/M2/alarm", fixtures::alarm("M2", true)));
    ASSERT_TRUE(m2.publish("mouldmonitor/M2/status", fixtures::status("M2", "Halted", true), true));
    EXPECT_TRUE(pageShows(tileQuery("M2",
                                    "t.querySelector('.verdict').textContent + '|' + "
                                    "t.querySelector('img.ngimage').naturalWidth + '|' + "
                                    "t.querySelector('.counts').textContent"),
                          "NG|320|TodayOK 1NG 1"))
        << last_;
    EXPECT_TRUE(
        pageShows("return Array.from(document.querySelectorAll('#tiles .tile'))"
                  ".map(t => t.dataset.machine).join(',');",
                  "M2,M10,M1"))
        << last_;

    // M1's monitor drops off: the broker sends its will.
    m1.vanish();
    EXPECT_TRUE(pageShows(tileQuery("M1",
                                    "t.dataset.state + '|' + "
                                    "t.querySelector('.state-text').textContent"),
                          "Offline|Offline"))
        << last_;
    // Nothing more from M10: it is marked stale once the keepalive has passed.
    EXPECT_TRUE(pageShows(tileQuery("M10",
                                    "t.dataset.stale + '|' + "
                                    "(t.querySelector('.stale-mark').textContent.length > 0)"),
                          "true|true"))
        << last_;

    const std::string png = browser_.screenshotPng();
    ASSERT_GT(png.size(), 1000u);
    std::ofstream(MM_BINARY_DIR "/plant-page.png", std::ios::binary) << png;

    // The page in Japanese.
    ASSERT_TRUE(browser_.selectOption("#language", "ja")) << browser_.lastError();
    EXPECT_TRUE(
        pageShows(tileQuery("M1", "t.querySelector('.state-text').textContent"), "オフライン"))
        << last_;
    EXPECT_TRUE(pageShows("return document.documentElement.lang;", "ja-JP")) << last_;

    // A tap on M2's tile opens its last results, newest first.
    ASSERT_TRUE(browser_.click("#tiles .tile[data-machine=\"M2\"]")) << browser_.lastError();
    EXPECT_TRUE(
        pageShows("const d = document.getElementById('results'); return d.open + '|' + "
                  "Array.from(d.querySelectorAll('tbody tr td.verdict'))"
                  ".map(c => c.textContent).join(',');",
                  "true|NG,OK"))
        << last_;
    // A new result shows in the open list.
    ASSERT_TRUE(m2.publish("mouldmonitor/M2/result", fixtures::result("M2", 3, "NotDecidable")));
    EXPECT_TRUE(
        pageShows("return Array.from(document.querySelectorAll('#results tbody tr "
                  "td.verdict')).map(c => c.textContent).join(',');",
                  "判定不可,NG,OK"))
        << last_;
}

}  // namespace

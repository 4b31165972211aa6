// The program under a real X server (run_under_xvfb.sh starts a private Xvfb and runs these
// with Qt's X11 platform; elsewhere they are skipped): the window opens and the screen shows
// it. With TALVO_SCREENSHOT_DIR set (scripts/screenshots points it at docs/) the README's
// screenshots are taken from the screen: the main window with a filtered list, and the
// viewer.
#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <cstdlib>
#include <set>
#include <string>

#include "config_app/gui_support.h"
#include "config_app/guilib.h"
#include "config_app/viewer_window.h"

namespace talvo {
namespace {

using gui_testing::InstallDir;
using gui_testing::start_window;
using testing_support::TempDir;

bool under_x() {
    gui_testing::qt_app();
    return QGuiApplication::platformName() == QStringLiteral("xcb");
}

// What the X server shows now.
QImage screen_shot() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

// The distinct colours on a grid of points of image: a blank screen has one or two.
std::size_t colours(const QImage& image) {
    std::set<QRgb> seen;
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            seen.insert(image.pixel(x, y));
        }
    }
    return seen.size();
}

void save(const QImage& image, const char* name) {
    const char* dir = std::getenv("TALVO_SCREENSHOT_DIR");
    if (dir != nullptr && dir[0] != '\0') {
        ASSERT_TRUE(
            image.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QString::fromLatin1(name)));
    }
}

TEST(UnderX, TheWindowOpensAndTheScreenShowsItAndItsViewer) {
    if (!under_x()) {
        GTEST_SKIP() << "needs an X server: run through run_under_xvfb.sh";
    }
    InstallDir install(gui_testing::Keys{
        {"PrintToFile", "1"}, {"UploadModifiedRecords", "1"}, {"DownloadModifiedTemplates", "1"}});
    install.chart_record("er_history_male_years", "HALVORSEN ERIK 20071 BED 4.pat");
    install.chart_record("er_sparse_male_days", "BABY BOY DAHL 20076 .pat");
    install.chart_record("er_obtunded_female_months", "PIKE LILY 20072 CRIB 2.pat");
    install.chart_record("er_procedures_male_months", "MOEN OLAV 20075 ROOM 12.pat");
    install.chart_record("er_normal_exam_female_days", "HALVORSEN INGRID 20073 BED 7.pat");

    QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen->geometry().size();
    ASSERT_EQ(size, QSize(1024, 768));
    const QImage before = screen_shot();
    std::unique_ptr<ConfigWindow> window = start_window({size.width(), size.height()});
    ASSERT_TRUE(window);
    window->set_end_handler([](int) {});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    // Two records printed again, the way a user does it, so that both lists have rows.
    Alistbox& records = window->lists().records();
    for (const char* name : {"MOEN OLAV 20075 ROOM 12.pat", "HALVORSEN ERIK 20071 BED 4.pat"}) {
        ASSERT_TRUE(records.select_text(name));
        QTest::mouseClick(window->print_button(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->lists().print_running(); }, 120000));
    }
    ASSERT_TRUE(testing_support::scripted_box().shown.empty());
    QTest::keyClicks(records.filter(), "halvorsen");
    EXPECT_EQ(records.shown_count(), 2);
    QTest::qWait(300);

    const QImage shown = screen_shot();
    EXPECT_GE(colours(shown), 10u) << "the screen is blank";
    EXPECT_LE(colours(before), 2u) << "the screen showed something before the window";
    save(shown, "talvoconfig-main.png");

    ASSERT_TRUE(window->lists().printouts().select_text("HALVORSEN ERIK 20071 BED 4.txt"));
    window->lists().view_selected_printout();
    ASSERT_EQ(viewers_of(*window).size(), 1);
    ViewerWindow* viewer = viewers_of(*window).front();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    viewer->move(160, 40);
    QTest::keyClicks(viewer->find_box(), "Chief complaint");
    QTest::keyClick(viewer->find_box(), Qt::Key_Return);
    QTest::qWait(300);
    const QImage with_viewer = screen_shot();
    EXPECT_NE(with_viewer, shown);
    save(with_viewer, "talvoconfig-viewer.png");
    viewer->close();
}

}  // namespace
}  // namespace talvo

// Screenshots of the main window (with sample records and printouts listed) and of the About
// box, grabbed from the real widgets at 1024x768. They are written to TALVO_SCREENSHOT_DIR
// when it is set (scripts/screenshots points it at docs/), else to a temporary directory.
// Every control must lie inside its window and no two controls may overlap.
#include <gtest/gtest.h>
#include <QTest>

#include <cstdlib>
#include <string>

#include "config_app/about_box.h"
#include "config_app/gui_support.h"
#include "config_app/guilib.h"

namespace talvo {
namespace {

using gui_testing::InstallDir;
using gui_testing::start_window;
using testing_support::TempDir;

std::string screenshot_dir(const TempDir& fallback) {
    const char* dir = std::getenv("TALVO_SCREENSHOT_DIR");
    return dir != nullptr && dir[0] != '\0' ? std::string(dir) : fallback.path().string();
}

// The visible controls of a window's client: none may stick out or overlap another.
void expect_controls_fit(QWidget& client) {
    QList<QWidget*> controls;
    for (QWidget* child : client.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisible()) {
            controls.append(child);
        }
    }
    ASSERT_GE(controls.size(), 3);
    for (int i = 0; i < controls.size(); ++i) {
        QRect r = controls[i]->geometry();
        SCOPED_TRACE(controls[i]->metaObject()->className());
        EXPECT_TRUE(client.rect().contains(r))
            << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        // Wide enough for its text.
        if (auto* button = qobject_cast<QAbstractButton*>(controls[i])) {
            EXPECT_GE(r.width(),
                      button->sizeHint().width() - (qobject_cast<QCheckBox*>(button) ? 0 : 40));
        }
        for (int j = i + 1; j < controls.size(); ++j) {
            EXPECT_FALSE(r.intersects(controls[j]->geometry()))
                << controls[j]->metaObject()->className();
        }
    }
}

TEST(Screenshots, MainWindowWithRecordsAndPrintoutsAndTheAboutBox) {
    InstallDir install(gui_testing::Keys{
        {"PrintToFile", "1"}, {"UploadModifiedRecords", "1"}, {"DownloadModifiedTemplates", "1"}});
    install.chart_record("er_history_male_years", "HALVORSEN ERIK 20071 BED 4.pat");
    install.chart_record("er_sparse_male_days", "BABY BOY DAHL 20076 .pat");
    install.chart_record("er_obtunded_female_months", "PIKE LILY 20072 CRIB 2.pat");
    install.chart_record("er_procedures_male_months", "MOEN OLAV 20075 ROOM 12.pat");
    std::unique_ptr<ConfigWindow> window = start_window({1024, 768});
    ASSERT_TRUE(window);
    window->set_end_handler([](int) {});
    // Two of the records printed again, so that the printouts list has entries.
    for (const char* name : {"HALVORSEN ERIK 20071 BED 4.pat", "MOEN OLAV 20075 ROOM 12.pat"}) {
        auto found = window->lists().records().list()->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        window->lists().records().list()->setCurrentItem(found.front());
        QTest::mouseClick(window->print_button(), Qt::LeftButton);
    }
    ASSERT_TRUE(testing_support::scripted_box().shown.empty());
    ASSERT_EQ(window->lists().printouts().count(), 2);
    window->lists().records().list()->setCurrentRow(0);
    set_status_text("4 patient records, 2 printouts");
    QTest::qWait(20);

    expect_controls_fit(*window->centralWidget());
    EXPECT_GE(window->width(), 1000);
    EXPECT_GE(window->height(), 740);

    TempDir fallback;
    std::string dir = screenshot_dir(fallback);
    QPixmap main_shot = window->grab();
    EXPECT_EQ(main_shot.size(), window->size());
    ASSERT_TRUE(main_shot.save(QString::fromStdString(dir + "/talvoconfig-main.png")));

    AboutBox about(window.get());
    about.show();
    QTest::qWait(20);
    expect_controls_fit(about);
    EXPECT_GE(about.text_label()->width(), about.text_label()->sizeHint().width());
    QPixmap about_shot = about.grab();
    ASSERT_TRUE(about_shot.save(QString::fromStdString(dir + "/talvoconfig-about.png")));
    about.close();
}

}  // namespace
}  // namespace talvo

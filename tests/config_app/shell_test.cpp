// The main window and options panel, started as the program starts, on a real voskari.ini:
// window placement and the panel layout from the text height, loading and saving the six
// options, the changed flag and the question on leaving, the menus, the About box, start-up
// order and failures.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "config_app/about_box.h"
#include "config_app/gui_support.h"
#include "config_app/guilib.h"
#include "config_app/outermost.h"
#include "config_app/qt_message_box.h"
#include "support/failure.h"

namespace talvo {
namespace {

using gui_testing::InstallDir;
using gui_testing::on_next_modal;
using gui_testing::qt_app;
using gui_testing::SeenBox;
using gui_testing::start_window;
using testing_support::read_file;
using testing_support::scripted_box;

const std::vector<std::string> kFlagKeys = {
    "UploadModifiedRecords",     "UploadAllRecords", "ForceDownloadTemplates",
    "DownloadModifiedTemplates", "PrintToFile",      "PrintToPrinter"};

// The VOSKARI lines of the ini file that hold the six flags, in file order.
std::vector<std::string> flag_lines(const std::string& ini) {
    std::vector<std::string> lines;
    for (const std::string& line : gui_testing::file_lines(ini)) {
        for (const std::string& key : kFlagKeys) {
            if (line.rfind(key + "=", 0) == 0) {
                lines.push_back(line);
            }
        }
    }
    return lines;
}

// Every control of the main window, with what it is called in a failure message.
std::vector<std::pair<std::string, QWidget*>> controls(ConfigWindow& window) {
    std::vector<std::pair<std::string, QWidget*>> all;
    for (int k = 0; k < 6; ++k) {
        all.emplace_back("option box " + std::to_string(k), window.option_box(k));
    }
    all.emplace_back("printer", window.printer_box());
    all.emplace_back("PDF folder", window.pdf_dir_box());
    all.emplace_back("paper", window.paper_box());
    for (Alistbox* list : {&window.lists().records(), &window.lists().printouts()}) {
        std::string name = list->label()->text().toStdString();
        all.emplace_back(name + " label", list->label());
        all.emplace_back(name + " filter", list->filter());
        all.emplace_back(name + " list", list->list());
    }
    all.emplace_back("Delete (records)", window.delete_record_button());
    all.emplace_back("Print", window.print_button());
    all.emplace_back("Delete (printouts)", window.delete_printout_button());
    return all;
}

// The window's controls are all shown, whole inside the client area, none over another.
void expect_every_control_shown_whole(ConfigWindow& window) {
    QWidget* client = window.centralWidget();
    const QRect inside = client->rect();
    auto all = controls(window);
    std::vector<QRect> placed;
    for (const auto& [name, widget] : all) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(widget->isVisible());
        QRect rect(widget->mapTo(client, QPoint(0, 0)), widget->size());
        EXPECT_TRUE(inside.contains(rect))
            << "client " << inside.width() << "x" << inside.height() << ", control at " << rect.x()
            << "," << rect.y() << " " << rect.width() << "x" << rect.height();
        // Not cut: at least as big as the control needs to show its text.
        EXPECT_GE(rect.width(), std::max(widget->minimumSizeHint().width(), 8));
        EXPECT_GE(rect.height(), std::max(widget->minimumSizeHint().height(), 8));
        placed.push_back(rect);
    }
    for (std::size_t i = 0; i < placed.size(); ++i) {
        for (std::size_t j = i + 1; j < placed.size(); ++j) {
            EXPECT_FALSE(placed[i].intersects(placed[j]))
                << all[i].first << " and " << all[j].first;
        }
    }
    // Nothing hides under the status bar.
    EXPECT_LE(client->geometry().bottom(), window.statusBar()->geometry().top());
}

TEST(ShellLayout, OpensAsPlacedAndEveryControlStaysShownAtAnySize) {
    struct Case {
        const char* name;
        ScreenSize screen;
        bool maximized;
        QPoint position;
        QSize resized;  // after opening; empty: as opened
    };
    const Case cases[] = {
        {"1280x1024 screen: 1024x768 centred", {1280, 1024}, false, {128, 128}, {}},
        {"1024x768 screen: maximised", {1024, 768}, true, {0, 0}, {}},
        {"made 1024x680", {1280, 1024}, false, {128, 128}, {1024, 680}},
        {"made 800x600", {1280, 1024}, false, {128, 128}, {800, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallDir install;
        std::unique_ptr<ConfigWindow> window = start_window(c.screen);
        ASSERT_TRUE(window);
        EXPECT_EQ(window->windowTitle(), "TALVO Config");
        EXPECT_EQ(window->isMaximized(), c.maximized);
        if (!c.maximized) {
            EXPECT_EQ(window->pos(), c.position);
            EXPECT_EQ(window->size(), QSize(1024, 768));
        }
        EXPECT_NE(window->minimumSize(), window->maximumSize()) << "the window can be sized";
        if (!c.resized.isEmpty()) {
            window->resize(c.resized);
            EXPECT_EQ(window->size(), c.resized) << "smaller than the controls need";
        }
        QTest::qWait(1);  // the layouts settle
        expect_every_control_shown_whole(*window);
        EXPECT_EQ(window->option_box(0)->text(), "Print To File");
        EXPECT_EQ(window->lists().records().label()->text(), "Patient Records");
        EXPECT_EQ(window->lists().printouts().label()->text(), "Printouts");
        EXPECT_EQ(window->statusBar()->currentMessage(), "");
    }
}

TEST(ShellLayout, PlacementOfTheWindowOnScreensOfEverySize) {
    struct Case {
        ScreenSize screen;
        WindowPlacement expected;
    };
    const Case cases[] = {
        {{1280, 1024}, {128, 128, 1024, 768, false}}, {{1920, 1080}, {448, 156, 1024, 768, false}},
        {{1025, 700}, {0, 0, 1024, 700, false}},  // centring would give 0 and -34: raised to 0
        {{1024, 768}, {0, 0, 1024, 768, true}},       {{800, 600}, {0, 0, 800, 600, true}},
    };
    for (const Case& c : cases) {
        WindowPlacement got = place_main_window(c.screen);
        SCOPED_TRACE(c.screen.width);
        EXPECT_EQ(got.x, c.expected.x);
        EXPECT_EQ(got.y, c.expected.y);
        EXPECT_EQ(got.width, c.expected.width);
        EXPECT_EQ(got.height, c.expected.height);
        EXPECT_EQ(got.maximized, c.expected.maximized);
    }
}

TEST(ShellOptions, BoxesStartFromTheStoredFlags) {
    InstallDir install(gui_testing::Keys{{"PrintToFile", "1"},
                                         {"PrintToPrinter", "0"},
                                         {"UploadModifiedRecords", "2"},
                                         {"UploadAllRecords", "0"},
                                         {"ForceDownloadTemplates", "1"}});
    std::unique_ptr<ConfigWindow> window = start_window();
    ASSERT_TRUE(window);
    const bool expected[] = {true, false, true, false, false, true};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(window->option_box(k)->isChecked(), expected[k]) << k;
    }
    EXPECT_FALSE(window->changed());
}

TEST(ShellOptions, SaveWritesAllSixKeysInOrderEvenUnchanged) {
    InstallDir install(gui_testing::Keys{{"PrintToFile", "2"}});
    std::unique_ptr<ConfigWindow> window = start_window();
    ASSERT_TRUE(window);
    window->save_action()->trigger();
    EXPECT_EQ(flag_lines(install.ini()),
              std::vector<std::string>({"PrintToFile=1", "UploadModifiedRecords=0",
                                        "UploadAllRecords=0", "ForceDownloadTemplates=0",
                                        "DownloadModifiedTemplates=0", "PrintToPrinter=0"}));
    // New keys are added at the end of the section in the order written, the print settings
    // last.
    std::vector<std::string> lines = gui_testing::file_lines(install.ini());
    std::vector<std::string> tail(lines.end() - 8, lines.end());
    EXPECT_EQ(tail, std::vector<std::string>({"UploadModifiedRecords=0", "UploadAllRecords=0",
                                              "ForceDownloadTemplates=0",
                                              "DownloadModifiedTemplates=0", "PrintToPrinter=0",
                                              "PrinterName=", "PdfDir=", "PaperSize=Letter"}));
    ASSERT_EQ(scripted_box().shown.size(), 1u);
    EXPECT_EQ(scripted_box().shown[0].text, "New configuration saved");
    EXPECT_EQ(scripted_box().shown[0].caption, "TALVO");
    EXPECT_FALSE(window->changed());
}

// A save that cannot be made says so and changes nothing: not the file, not the flag.
TEST(ShellOptions, AFailedSaveIsToldWithThePathAndReasonAndLeavesTheFileAsItWas) {
    InstallDir install;
    std::unique_ptr<ConfigWindow> window = start_window();
    ASSERT_TRUE(window);
    QTest::mouseClick(window->option_box(1), Qt::LeftButton);
    const std::string before = read_file(install.ini());
    ASSERT_EQ(::chmod(install.ini().c_str(), 0444), 0);
    window->save_action()->trigger();
    EXPECT_EQ(read_file(install.ini()), before);
    ASSERT_EQ(scripted_box().shown.size(), 1u);
    const std::string told = scripted_box().shown[0].text;
    EXPECT_EQ(told.rfind("Configuration not saved: ", 0), 0u) << told;
    EXPECT_NE(told.find(install.ini()), std::string::npos) << told;
    EXPECT_NE(told.find("Permission denied"), std::string::npos) << told;
    EXPECT_TRUE(window->changed()) << "the change is still to be saved";

    // Writable again, the same save goes through and says so.
    ASSERT_EQ(::chmod(install.ini().c_str(), 0644), 0);
    scripted_box().shown.clear();
    window->save_action()->trigger();
    ASSERT_EQ(scripted_box().shown.size(), 1u);
    EXPECT_EQ(scripted_box().shown[0].text, "New configuration saved");
    EXPECT_NE(read_file(install.ini()).find("PrintToPrinter=1"), std::string::npos);
    EXPECT_FALSE(window->changed());
}

// The printer, the PDF folder and the paper are saved with the options and shown again at
// the next start; the folder is stored with its separator.
TEST(ShellPrinting, ThePrinterPdfFolderAndPaperAreSavedAndReadBack) {
    InstallDir install;
    const std::string pdfs = install.dir() + "pdf";
    {
        std::unique_ptr<ConfigWindow> window = start_window();
        ASSERT_TRUE(window);
        window->set_end_handler([](int) {});
        EXPECT_EQ(window->printer_box()->currentText(), "");
        EXPECT_EQ(window->paper_box()->currentText(), "Letter");
        QTest::keyClicks(window->printer_box()->lineEdit(), "ward-3-laser");
        QTest::keyClicks(window->pdf_dir_box(), QString::fromStdString(pdfs));
        window->paper_box()->setCurrentIndex(window->paper_box()->findText("A4"));
        EXPECT_TRUE(window->changed());
        window->save_action()->trigger();
        EXPECT_FALSE(window->changed());
    }
    std::vector<std::string> lines = gui_testing::file_lines(install.ini());
    for (const std::string& expected : {std::string("PrinterName=ward-3-laser"),
                                        "PdfDir=" + pdfs + "/", std::string("PaperSize=A4")}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
    }
    std::unique_ptr<ConfigWindow> again = start_window();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->printer_box()->currentText(), "ward-3-laser");
    EXPECT_EQ(again->pdf_dir_box()->text().toStdString(), pdfs + "/");
    EXPECT_EQ(again->paper_box()->currentText(), "A4");
    EXPECT_EQ(again->read_printing_choices().paper_size, "A4");
}

// The changed flag and the question on leaving, by Exit and by closing the window.
TEST(ShellOptions, LeavingAsksOnlyAfterAClickAndSavesOnlyOnYes) {
    struct Case {
        const char* name;
        int clicks;     // on "Print To Printer"
        bool use_exit;  // File > Exit, else closing the window
        bool answer_yes;
        bool asked;
        const char* printer_value;  // in the file afterwards, "" when not written
    };
    const Case cases[] = {
        {"no click, exit", 0, true, true, false, ""},
        {"no click, close", 0, false, true, false, ""},
        {"one click, yes", 1, true, true, true, "PrintToPrinter=1"},
        {"two clicks still ask", 2, true, true, true, "PrintToPrinter=0"},
        {"one click, no", 1, true, false, true, ""},
        {"one click, close, yes", 1, false, true, true, "PrintToPrinter=1"},
        {"one click, close, no", 1, false, false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::reset_process_state();
        InstallDir install;
        std::unique_ptr<ConfigWindow> window = start_window();
        ASSERT_TRUE(window);
        std::string before = read_file(install.ini());
        for (int i = 0; i < c.clicks; ++i) {
            QTest::mouseClick(window->option_box(1), Qt::LeftButton);
        }
        EXPECT_EQ(window->changed(), c.clicks > 0);
        scripted_box().answers = {c.answer_yes};
        int ended = -100;
        window->set_end_handler([&ended](int code) { ended = code; });
        if (c.use_exit) {
            window->exit_action()->trigger();
        } else {
            window->close();
        }
        EXPECT_EQ(ended, 0);
        EXPECT_EQ(window->exit_code(), 0);
        EXPECT_FALSE(window->isVisible());
        if (c.asked) {
            ASSERT_EQ(scripted_box().shown.size(), 1u);
            EXPECT_EQ(scripted_box().shown[0].text, "Save Changes to Configuration?");
            EXPECT_EQ(scripted_box().shown[0].style, MessageBoxStyle::yesno_question);
        } else {
            EXPECT_TRUE(scripted_box().shown.empty());
        }
        if (std::string(c.printer_value).empty()) {
            EXPECT_EQ(read_file(install.ini()), before);
        } else {
            std::vector<std::string> lines = flag_lines(install.ini());
            EXPECT_EQ(lines.size(), 6u);
            EXPECT_NE(std::find(lines.begin(), lines.end(), c.printer_value), lines.end());
        }
    }
}

TEST(ShellOptions, TheQuestionIsARealQtBoxAnsweredByTheUser) {
    InstallDir install;
    install_message_box_ui(make_qt_message_box());
    std::unique_ptr<ConfigWindow> window = start_window();
    ASSERT_TRUE(window);
    QTest::mouseClick(window->option_box(0), Qt::LeftButton);
    SeenBox seen;
    on_next_modal(gui_testing::click_button(QStringLiteral("Yes")), &seen);
    window->set_end_handler([](int) {});
    window->exit_action()->trigger();
    EXPECT_EQ(seen.class_name, "QMessageBox");
    EXPECT_EQ(seen.title, "TALVO");
    EXPECT_EQ(seen.text, "Save Changes to Configuration?");
    std::vector<std::string> lines = flag_lines(install.ini());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "PrintToFile=1"), lines.end());
    // The question and its answer are in the trace log.
    std::string trace = read_file(install.trace());
    EXPECT_NE(trace.find("alert yesorno: Save Changes to Configuration?, response: Yes\n"),
              std::string::npos);
}

TEST(ShellMenus, FileAndHelpMenusHoldTheirCommands) {
    InstallDir install;
    std::unique_ptr<ConfigWindow> window = start_window();
    ASSERT_TRUE(window);
    QList<QAction*> menus = window->menuBar()->actions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), "&File");
    EXPECT_EQ(menus[1]->text(), "&Help");
    QList<QAction*> file = menus[0]->menu()->actions();
    ASSERT_EQ(file.size(), 2);
    EXPECT_EQ(file[0]->text(), "&Save Configuration");
    EXPECT_EQ(file[1]->text(), "E&xit");
    QList<QAction*> help = menus[1]->menu()->actions();
    ASSERT_EQ(help.size(), 1);
    EXPECT_EQ(help[0]->text(), "&About ...");
}

TEST(ShellAbout, OpensFromTheMenuAndBothAcceleratorsAndClosesByEitherButton) {
    InstallDir install;
    std::unique_ptr<ConfigWindow> window = start_window();
    ASSERT_TRUE(window);

    struct Case {
        const char* name;
        std::function<void()> open;
        bool ok;
    };
    const Case cases[] = {
        {"menu, OK", [&] { window->about_action()->trigger(); }, true},
        {"Alt+?, Cancel", [&] { QTest::keyClick(window.get(), Qt::Key_Question, Qt::AltModifier); },
         false},
        {"Alt+/, OK", [&] { QTest::keyClick(window.get(), Qt::Key_Slash, Qt::AltModifier); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        bool seen_about = false;
        on_next_modal([&](QWidget& modal) {
            auto* about = dynamic_cast<AboutBox*>(&modal);
            ASSERT_NE(about, nullptr);
            seen_about = true;
            EXPECT_EQ(about->windowTitle(), "About");
            EXPECT_EQ(about->text_label()->text(), "TALVO Config Version 1.01");
            EXPECT_EQ(about->build_label()->text(), "TALVO " TALVO_VERSION_FOR_TESTS);
            EXPECT_FALSE(about->icon_label()->pixmap().isNull());
            EXPECT_TRUE(about->ok_button()->isDefault());
            EXPECT_EQ(about->cancel_button()->text(), "Cancel");
            (c.ok ? about->ok_button() : about->cancel_button())->click();
        });
        c.open();
        EXPECT_TRUE(seen_about);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    EXPECT_FALSE(window->exit_code().has_value());
}

TEST(ShellStartup, TracesInOrderTraceOptionsWindowLists) {
    InstallDir install;
    testing_support::write_file(install.records() + "a.pat", "x");
    std::unique_ptr<ConfigWindow> window = start_window({1280, 1024});
    ASSERT_TRUE(window);
    std::vector<std::string> lines = gui_testing::file_lines(install.trace());
    auto at = [&lines](const std::string& prefix) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].rfind(prefix, 0) == 0) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    // The trace starts with the first read of the configuration after TraceFileName.
    int screen = at("Screenwd: 1280, ht: 1024");
    int listed = at("find_first_file: a.pat");
    ASSERT_GE(screen, 0);
    ASSERT_GE(listed, 0);
    EXPECT_LT(screen, listed);
    EXPECT_EQ(window->lists().records().count(), 1);
}

TEST(ShellStartup, ConfigurationFailuresEndTheProgramWithCode1) {
    struct Case {
        const char* name;
        bool make_ini;
        const char* message;
    };
    const Case cases[] = {
        {"no install directory", false, "Couldn't find talvo install directory"},
        {"no voskari.ini", true, "Ini file does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::reset_process_state();
        InstallDir install;
        if (c.make_ini) {
            std::filesystem::remove(install.ini());
        } else {
            unsetenv("TALVO_INSTALL_DIR");
        }
        int code = -100;
        std::unique_ptr<ConfigWindow> window = start_talvoconfig({1024, 768}, code);
        EXPECT_EQ(window, nullptr);
        EXPECT_EQ(code, kExitFailure);
        ASSERT_EQ(scripted_box().shown.size(), 1u);
        EXPECT_EQ(scripted_box().shown[0].text, c.message);
        for (QWidget* top : QApplication::topLevelWidgets()) {
            EXPECT_FALSE(top->isVisible()) << top->metaObject()->className();
        }
    }
}

TEST(ShellFailures, OutermostLevelGivesTheExitCodeAndTheAlert) {
    qt_app();
    std::optional<int> code =
        run_outermost([] { check_exception(false, EXC_general, "Something went"); });
    EXPECT_EQ(code, kExitFailure);
    code = run_outermost([] { check_assertion(false, "bad index"); });
    EXPECT_EQ(code, kExitAssertion);
    code = run_outermost([] {});
    EXPECT_FALSE(code.has_value());
    std::vector<std::string> texts;
    for (const auto& shown : scripted_box().shown) {
        texts.push_back(shown.text);
    }
    EXPECT_EQ(texts,
              std::vector<std::string>({"Something went", "Failure: bad index",
                                        "Please report error message to Brenmoor:\nbad index"}));
}

TEST(ShellFailures, BusyCursorIsSwitchedOffWhenAFailureEndsACommand) {
    qt_app();
    std::optional<int> code = run_outermost([] {
        set_busy_cursor(true);
        check_exception(false, EXC_general, "gone");
    });
    EXPECT_EQ(code, kExitFailure);
    EXPECT_FALSE(busy_cursor_on());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(QtMessageBox, NoticesAndQuestionsAnsweredByTheUser) {
    qt_app();
    std::unique_ptr<MessageBoxUi> ui = make_qt_message_box();
    struct Case {
        MessageBoxStyle style;
        std::function<void(QWidget&)> act;
        MessageBoxAnswer expected;
        QMessageBox::Icon icon;
    };
    const Case cases[] = {
        {MessageBoxStyle::ok_exclamation, gui_testing::click_button("OK"), MessageBoxAnswer::ok,
         QMessageBox::Warning},
        {MessageBoxStyle::yesno_question, gui_testing::click_button("Yes"), MessageBoxAnswer::yes,
         QMessageBox::Question},
        {MessageBoxStyle::yesno_question, gui_testing::click_button("No"), MessageBoxAnswer::no,
         QMessageBox::Question},
        {MessageBoxStyle::yesno_question,
         [](QWidget& modal) { QTest::keyClick(&modal, Qt::Key_Escape); }, MessageBoxAnswer::no,
         QMessageBox::Question},
        // Enter gives the default answer: Yes, or No for a Yes that cannot be undone.
        {MessageBoxStyle::yesno_question,
         [](QWidget& modal) { QTest::keyClick(&modal, Qt::Key_Return); }, MessageBoxAnswer::yes,
         QMessageBox::Question},
        {MessageBoxStyle::yesno_question_no_default,
         [](QWidget& modal) { QTest::keyClick(&modal, Qt::Key_Return); }, MessageBoxAnswer::no,
         QMessageBox::Question},
        {MessageBoxStyle::yesno_question_no_default, gui_testing::click_button("Yes"),
         MessageBoxAnswer::yes, QMessageBox::Question},
    };
    for (const Case& c : cases) {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        SeenBox seen;
        on_next_modal(
            [&](QWidget& modal) {
                icon = qobject_cast<QMessageBox*>(&modal)->icon();
                c.act(modal);
            },
            &seen);
        EXPECT_EQ(ui->show("TALVO", "Delete file: /r/a.pat", c.style), c.expected);
        EXPECT_EQ(seen.title, "TALVO");
        EXPECT_EQ(seen.text, "Delete file: /r/a.pat");
        EXPECT_EQ(icon, c.icon);
    }
}

}  // namespace
}  // namespace talvo

// The main window and options panel, started as the program starts, on a real voskari.ini:
// window placement and every control of the panel shown whole, loading and saving the six
// options, the changed flag and the question on leaving, the menus, the About box, start-up
// order and failures.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>

#include <map>
#include <string>
#include <utility>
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

// The order of this list does not matter: flag_lines walks the file and reports the matches in
// file order.
const std::vector<std::string> kFlagKeys = {
    "UploadModifiedRecords",     "UploadAllRecords", "ForceDownloadTemplates",
    "DownloadModifiedTemplates", "PrintToFile",      "PrintToPrinter"};

// The VOSKARI lines of the ini file that hold the six flags, in file order.
std::vector<std::string> flag_lines(const std::string& ini) {
    std::vector<std::string> lines;
    for (const std::string& line : gui_testing::file_lines(ini)) {
        for (const std::string& key : kFlagKeys) {
            // rfind with position 0 is a prefix test, and the "=" makes the key match whole. A key
            // that stands twice in the file gives two entries, so the checks for six lines also
            // catch duplicates.
            if (line.rfind(key + "=", 0) == 0) {
                lines.push_back(line);
            }
        }
    }
    return lines;
}

// One screen and what start-up must make of it. The position is compared only when the window is
// not maximized.
struct LayoutCase {
    ScreenSize screen;
    QPoint position;
    bool maximized;
};

TEST(ShellLayout, WindowFollowsTheScreenAndShowsEveryControlWholeAndApart) {
    // A 1024 by 768 window centred on 1280 by 1024 starts at (1280 - 1024) / 2 = 128 and (1024 -
    // 768) / 2 = 128. A screen no larger than the window gives the maximized case.
    const LayoutCase cases[] = {
        {{1280, 1024}, {128, 128}, false},
        {{1024, 768}, {0, 0}, true},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.screen.width);
        // Declared before the window, so the window is destroyed first and the installation
        // outlives it.
        InstallDir install;
        std::unique_ptr<ConfigWindow> window = start_window(c.screen);
        ASSERT_TRUE(window);
        EXPECT_EQ(window->windowTitle(), "TALVO Config");
        EXPECT_EQ(window->isMaximized(), c.maximized);
        if (!c.maximized) {
            EXPECT_EQ(window->pos(), c.position);
            EXPECT_EQ(window->size(), QSize(1024, 768));
            // Equal minimum and maximum sizes are how Qt fixes the size of a window, so this
            // stands for a check of the frame style.
            EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "no sizing border";
        }

        // Every control is shown whole inside the client area above the status bar, none
        // covers another, and every caption fits its control.
        const char* labels[] = {"Print To File",
                                "Print To Printer",
                                "Upload Modified Records",
                                "Upload All Records",
                                "Download Modified Templates",
                                "Force Template Download"};
        QWidget* client = window->centralWidget();
        Alistbox& records = window->lists().records();
        Alistbox& printouts = window->lists().printouts();
        EXPECT_EQ(records.label()->text(), "Patient Records");
        EXPECT_EQ(printouts.label()->text(), "Printouts");
        std::vector<std::pair<std::string, QWidget*>> controls;
        // The index given to option_box follows the order of labels from top to bottom; the other
        // tests rely on it, for example 0 for Print To File and 1 for Print To Printer.
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(window->option_box(k)->text(), labels[k]);
            controls.emplace_back(labels[k], window->option_box(k));
        }
        // The order matters further down, where places is indexed by number: the options take 0 to
        // 5, the records label and list 6 and 7, the printouts label and list 8 and 9, and the
        // three buttons 10 to 12.
        controls.insert(controls.end(), {{"records label", records.label()},
                                         {"records list", records.list()},
                                         {"printouts label", printouts.label()},
                                         {"printouts list", printouts.list()},
                                         {"delete record", window->delete_record_button()},
                                         {"print", window->print_button()},
                                         {"delete printout", window->delete_printout_button()}});
        // The client area in its own coordinates, with its origin at 0,0. Each control is mapped
        // into the same coordinates below, so controls that sit inside nested widgets can still be
        // compared with it and with one another.
        const QRect area(QPoint(0, 0), client->size());
        std::vector<QRect> places;
        for (const auto& [name, control] : controls) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(control->isVisibleTo(window.get()));
            QRect place(control->mapTo(client, QPoint(0, 0)), control->size());
            // A control squeezed to nothing could not overlap another, so an empty rectangle has
            // to be ruled out before the overlap test means anything.
            EXPECT_FALSE(place.isEmpty());
            EXPECT_TRUE(area.contains(place)) << "at " << place.x() << "," << place.y() << " "
                                              << place.width() << "x" << place.height();
            // The cast gives null for anything that is not a button, so the two lists pass through
            // both caption checks untested. The width needed is measured with the control's own
            // font.
            if (auto* button = qobject_cast<QAbstractButton*>(control)) {
                EXPECT_GE(place.width(),
                          QFontMetrics(button->font()).horizontalAdvance(button->text()))
                    << "the caption is cut";
            }
            if (auto* label = qobject_cast<QLabel*>(control)) {
                EXPECT_GE(place.width(),
                          QFontMetrics(label->font()).horizontalAdvance(label->text()))
                    << "the caption is cut";
            }
            // Keeps places parallel to controls, so that one index finds both the rectangle and
            // the name for the failure message.
            places.push_back(place);
        }
        for (std::size_t i = 0; i < places.size(); ++i) {
            // Starting at i + 1 compares each pair once and never a control with itself: 13
            // controls make 78 pairs.
            for (std::size_t j = i + 1; j < places.size(); ++j) {
                EXPECT_FALSE(places[i].intersects(places[j]))
                    << controls[i].first << " overlaps " << controls[j].first;
            }
        }
        // The options read top to bottom in their order; the records list is left of the
        // printouts list.
        for (int k = 1; k < 6; ++k) {
            EXPECT_GT(places[k].top(), places[k - 1].top()) << k;
        }
        // QRect::right() is the last column inside the rectangle, so the strict comparison means
        // that the two lists share no column.
        EXPECT_LT(places[7].right(), places[9].left());
        EXPECT_EQ(window->statusBar()->currentMessage(), "");
    }
}

// Checks the placement arithmetic alone; no window is opened, so the sizes need not match the
// screen the test runs on.
TEST(ShellLayout, PlacementOfTheWindowOnScreensOfEverySize) {
    struct Case {
        ScreenSize screen;
        WindowPlacement expected;
    };
    // Centring on 1920 by 1080 gives (1920 - 1024) / 2 = 448 and (1080 - 768) / 2 = 156. The
    // widths 1025 and 1024 lie on either side of the change to maximized: at 1025 the window stays
    // unmaximized although 700 is less than its usual height, and the height is cut to 700
    // instead.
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
    // The 2 is there to show that a stored number other than 1 still checks its box.
    // DownloadModifiedTemplates is left out, and a missing key must read as unchecked.
    InstallDir install(gui_testing::Keys{{"PrintToFile", "1"},
                                         {"PrintToPrinter", "0"},
                                         {"UploadModifiedRecords", "2"},
                                         {"UploadAllRecords", "0"},
                                         {"ForceDownloadTemplates", "1"}});
    std::unique_ptr<ConfigWindow> window = start_window();
    ASSERT_TRUE(window);
    // In panel order, not in the order of the keys above: the fifth entry is the missing
    // DownloadModifiedTemplates and the last is ForceDownloadTemplates.
    const bool expected[] = {true, false, true, false, false, true};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(window->option_box(k)->isChecked(), expected[k]) << k;
    }
    // Filling the boxes from the file must not count as a change, or leaving would ask about
    // saving when the user had clicked nothing.
    EXPECT_FALSE(window->changed());
}

TEST(ShellOptions, SaveWritesAllSixKeysInOrderEvenUnchanged) {
    InstallDir install(gui_testing::Keys{{"PrintToFile", "2"}});
    std::unique_ptr<ConfigWindow> window = start_window();
    ASSERT_TRUE(window);
    // Nothing has been clicked, so this shows that saving does not depend on the changed flag.
    // PrintToFile keeps its place in the file, but its 2 comes back as 1, because the state of the
    // box is written and not the number that was read.
    window->save_action()->trigger();
    EXPECT_EQ(flag_lines(install.ini()),
              std::vector<std::string>({"PrintToFile=1", "UploadModifiedRecords=0",
                                        "UploadAllRecords=0", "ForceDownloadTemplates=0",
                                        "DownloadModifiedTemplates=0", "PrintToPrinter=0"}));
    // New keys are added at the end of the section in the order written.
    std::vector<std::string> lines = gui_testing::file_lines(install.ini());
    // Taken from all the lines of the file and not from flag_lines, so any other line between or
    // after the new keys would fail the comparison.
    std::vector<std::string> tail(lines.end() - 5, lines.end());
    EXPECT_EQ(tail, std::vector<std::string>({"UploadModifiedRecords=0", "UploadAllRecords=0",
                                              "ForceDownloadTemplates=0",
                                              "DownloadModifiedTemplates=0", "PrintToPrinter=0"}));
    ASSERT_EQ(scripted_box().shown.size(), 1u);
    EXPECT_EQ(scripted_box().shown[0].text, "New configuration saved");
    EXPECT_EQ(scripted_box().shown[0].caption, "TALVO");
    EXPECT_FALSE(window->changed());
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
    // The two-click row shows that the flag remembers a click and not a difference: the box is
    // back to unchecked, the question is still asked, and Yes writes 0. The rows without a click
    // also have Yes ready as the answer, so an unwanted question would show up as a saved file.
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
        // Each row counts the boxes shown from zero, so what the previous row left behind has to
        // go before the next window starts.
        testing_support::reset_process_state();
        InstallDir install;
        std::unique_ptr<ConfigWindow> window = start_window();
        ASSERT_TRUE(window);
        // Read after start-up, so the later comparison covers only what clicking and leaving did
        // to the file.
        std::string before = read_file(install.ini());
        for (int i = 0; i < c.clicks; ++i) {
            QTest::mouseClick(window->option_box(1), Qt::LeftButton);
        }
        EXPECT_EQ(window->changed(), c.clicks > 0);
        scripted_box().answers = {c.answer_yes};
        // A value that no expected ending produces, so finding 0 afterwards proves that the
        // handler was called.
        int ended = -100;
        window->set_end_handler([&ended](int code) { ended = code; });
        if (c.use_exit) {
            window->exit_action()->trigger();
        } else {
            window->close();
        }
        // Both ways out and both answers end with code 0: No means leaving without saving, not
        // staying in the window.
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
            // The whole text is compared, so a refused save may not even rewrite the flags with
            // their old values.
            EXPECT_EQ(read_file(install.ini()), before);
        } else {
            std::vector<std::string> lines = flag_lines(install.ini());
            // Yes saves the complete set of six keys, not just the option that was clicked.
            EXPECT_EQ(lines.size(), 6u);
            EXPECT_NE(std::find(lines.begin(), lines.end(), c.printer_value), lines.end());
        }
    }
}

TEST(ShellOptions, TheQuestionIsARealQtBoxAnsweredByTheUser) {
    InstallDir install;
    // Puts the real Qt box in the place of the scripted one, so this question has to be answered
    // through a widget and leaves nothing in scripted_box.
    install_message_box_ui(make_qt_message_box());
    std::unique_ptr<ConfigWindow> window = start_window();
    ASSERT_TRUE(window);
    // Without this click the window would close without a question.
    QTest::mouseClick(window->option_box(0), Qt::LeftButton);
    SeenBox seen;
    // Has to be set up before the exit action is triggered: the modal box holds that call until it
    // is answered, so code placed after the trigger would come too late to press Yes.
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
    // A fatal check, because the entries are taken by index right after it; the same holds for the
    // two menus below.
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
    // The three ways to open the box are spread over its two buttons, so OK and Cancel are both
    // seen to close it.
    const Case cases[] = {
        {"menu, OK", [&] { window->about_action()->trigger(); }, true},
        {"Alt+?, Cancel", [&] { QTest::keyClick(window.get(), Qt::Key_Question, Qt::AltModifier); },
         false},
        {"Alt+/, OK", [&] { QTest::keyClick(window.get(), Qt::Key_Slash, Qt::AltModifier); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Qt delivers key shortcuts only to the active window, and the dialog of the previous case
        // took the activation away. Without the wait the Alt keys could be lost.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        bool seen_about = false;
        // Runs while the dialog is open, inside the call to c.open(). A failed ASSERT leaves only
        // this lambda, so seen_about is set after the type check and tested outside to show that
        // the right dialog came up.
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
    // Neither button of the About box may end the program: the exit code is still unset after all
    // three rounds.
    EXPECT_FALSE(window->exit_code().has_value());
}

TEST(ShellStartup, TracesInOrderTraceOptionsWindowLists) {
    InstallDir install;
    // The record has to exist before the window starts, because start-up itself lists the
    // directory and the trace of that is looked for below.
    testing_support::write_file(install.records() + "a.pat", "x");
    std::unique_ptr<ConfigWindow> window = start_window({1280, 1024});
    ASSERT_TRUE(window);
    std::vector<std::string> lines = gui_testing::file_lines(install.trace());
    // Gives the index of the first trace line that begins with prefix, or -1 when there is none.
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
    // Both lines must be found before their order is compared: a missing screen line would give
    // -1, which is less than any index and would let the order check pass.
    ASSERT_GE(screen, 0);
    ASSERT_GE(listed, 0);
    EXPECT_LT(screen, listed);
    EXPECT_EQ(window->lists().records().count(), 1);
}

TEST(ShellStartup, ConfigurationFailuresEndTheProgramWithCode1) {
    struct Case {
        const char* name;
        // Chooses which failure is set up: true keeps the install directory and removes its
        // voskari.ini, false unsets TALVO_INSTALL_DIR so that the directory itself cannot be
        // found.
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
        // A failed start is reported twice over: the returned window is null, and code, preset to
        // a value that is not an exit code here, receives the failure code.
        std::unique_ptr<ConfigWindow> window = start_talvoconfig({1024, 768}, code);
        EXPECT_EQ(window, nullptr);
        EXPECT_EQ(code, kExitFailure);
        ASSERT_EQ(scripted_box().shown.size(), 1u);
        EXPECT_EQ(scripted_box().shown[0].text, c.message);
        // The user must be left with the alert alone, so no window of any kind may still be on the
        // screen after a failed start.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            EXPECT_FALSE(top->isVisible()) << top->metaObject()->className();
        }
    }
}

TEST(ShellFailures, OutermostLevelGivesTheExitCodeAndTheAlert) {
    qt_app();
    // run_outermost turns a failure thrown by its function into an exit code after showing the
    // alert. A function that returns normally gives no code, which the third call checks.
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
    // The texts of all three calls in order: the exception shows one box, the assertion two, and
    // the call that succeeds adds none.
    EXPECT_EQ(texts,
              std::vector<std::string>({"Something went", "Failure: bad index",
                                        "Please report error message to Brenmoor:\nbad index"}));
}

TEST(ShellFailures, BusyCursorIsSwitchedOffWhenAFailureEndsACommand) {
    qt_app();
    // The failure leaves the function before anything could switch the cursor off, so the clean-up
    // has to come from run_outermost.
    std::optional<int> code = run_outermost([] {
        set_busy_cursor(true);
        check_exception(false, EXC_general, "gone");
    });
    EXPECT_EQ(code, kExitFailure);
    EXPECT_FALSE(busy_cursor_on());
    // Qt keeps override cursors on a stack. Null means that the stack is empty, so the program's
    // own flag and what the user sees agree.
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
    // The last row closes the question with Escape, which must count as No, so that dismissing a
    // question such as a deletion never confirms it.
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
    };
    for (const Case& c : cases) {
        // NoIcon is expected by none of the rows, so a handler that did not run would fail the
        // comparison at the end.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        SeenBox seen;
        on_next_modal(
            [&](QWidget& modal) {
                // Read before acting, because the action closes the box.
                icon = qobject_cast<QMessageBox*>(&modal)->icon();
                c.act(modal);
            },
            &seen);
        // Returns only once the handler set up above has answered the box, so seen and icon are
        // filled by the time they are checked.
        EXPECT_EQ(ui->show("TALVO", "Delete file: /r/a.pat", c.style), c.expected);
        EXPECT_EQ(seen.title, "TALVO");
        EXPECT_EQ(seen.text, "Delete file: /r/a.pat");
        EXPECT_EQ(icon, c.icon);
    }
}

}  // namespace
}  // namespace talvo

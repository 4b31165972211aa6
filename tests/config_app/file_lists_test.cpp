// The record and printout lists in the running window, on real files: filling in directory
// order, printing again (destinations from the boxes, the refusals, the refill), deleting
// (the question, the refusals by error number), and the end-to-end road from talvo chart
// to the golden printout.
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>
#include <QProgressBar>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "config_app/gui_support.h"
#include "config_app/guilib.h"
#include "config_app/viewer_window.h"
#include "support/file_helpers.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using gui_testing::InstallDir;
using gui_testing::start_window;
using testing_support::read_file;
using testing_support::scripted_box;
using testing_support::write_file;

constexpr int kPrintToFileBox = 0;
constexpr int kPrintToPrinterBox = 1;

// The file names of a list's rows, in the order shown.
std::vector<std::string> items(const Alistbox& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.count(); ++i) {
        names.push_back(
            list.list()->topLevelItem(i)->data(0, Qt::UserRole).toByteArray().toStdString());
    }
    return names;
}

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// The entries of dir whose names end in extension (any case), in directory order.
std::vector<std::string> scan(const std::string& dir, const std::string& extension) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        std::string tail = name.size() >= 4 ? name.substr(name.size() - 4) : "";
        std::transform(tail.begin(), tail.end(), tail.begin(), ::tolower);
        if (tail == extension) {
            names.push_back(name);
        }
    }
    return names;
}

std::vector<std::string> box_texts() {
    std::vector<std::string> texts;
    for (const auto& shown : scripted_box().shown) {
        texts.push_back(shown.text);
    }
    return texts;
}

void select(Alistbox& list, const std::string& name) {
    ASSERT_TRUE(list.select_text(QByteArray::fromStdString(name))) << name;
}

// An install directory with two charted records, and the window started on it.
class FileListsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        install_.chart_record("er_history_male_years", "HALVORSEN.pat");
        install_.chart_record("er_sparse_male_days", "DAHL.pat");
        write_file(install_.printouts() + "old printout.txt", "an old chart\n");
        window_ = start_window();
        ASSERT_TRUE(window_);
        window_->set_end_handler([](int) {});
        scripted_box().shown.clear();
    }

    Alistbox& records() { return window_->lists().records(); }
    Alistbox& printouts() { return window_->lists().printouts(); }
    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
    // Clicks Print and waits for the print, which runs off the window's thread, to end.
    void click_print() {
        click(window_->print_button());
        ASSERT_TRUE(QTest::qWaitFor([this] { return !window_->lists().print_running(); }, 120000));
        QTest::qWait(1);
    }
    void set_print_to_file(bool on) {
        if (window_->option_box(kPrintToFileBox)->isChecked() != on) {
            click(window_->option_box(kPrintToFileBox));
        }
    }
    std::string trace() const { return read_file(install_.trace()); }
    bool traced(const std::string& text) const { return trace().find(text) != std::string::npos; }

    InstallDir install_;
    std::unique_ptr<ConfigWindow> window_;
};

TEST_F(FileListsTest, ListsHoldTheMatchingEntriesNewestFirstWithThePatientsNamesAndIds) {
    write_file(install_.records() + "notes.doc", "x");
    write_file(install_.records() + "UPPER.PAT", "x");
    fs::create_directory(install_.records() + "folder.pat");  // directories are listed too
    write_file(install_.printouts() + "second.txt", "x");
    // Saved one after the other: newest first.
    const auto now = fs::file_time_type::clock::now();
    int age = 0;
    for (const char* name : {"UPPER.PAT", "DAHL.pat", "folder.pat", "HALVORSEN.pat"}) {
        fs::last_write_time(install_.records() + name, now - std::chrono::minutes(++age));
    }
    window_->lists().fill();
    EXPECT_EQ(items(records()),
              std::vector<std::string>({"UPPER.PAT", "DAHL.pat", "folder.pat", "HALVORSEN.pat"}));
    EXPECT_EQ(sorted(items(records())), sorted(scan(install_.records(), ".pat")));
    EXPECT_EQ(sorted(items(printouts())), sorted(scan(install_.printouts(), ".txt")));
    EXPECT_EQ(printouts().count(), 2);
    // A record's row shows its patient; a file that is no record, its name.
    QTreeWidgetItem* dahl = records().list()->topLevelItem(1);
    EXPECT_EQ(dahl->text(kNameColumn), "BABY BOY DAHL");
    EXPECT_EQ(dahl->text(kId1Column), "20076");
    EXPECT_EQ(dahl->text(kFileColumn), "DAHL.pat");
    EXPECT_EQ(records().list()->topLevelItem(0)->text(kNameColumn), "UPPER");

    // Any column sorts; the filter matches the name and the ids as typed, in any case.
    records().sort_by(kNameColumn, Qt::AscendingOrder);
    EXPECT_EQ(items(records()).front(), "DAHL.pat");
    struct FilterCase {
        const char* text;
        int shown;
    } filters[] = {{"dahl", 1}, {"20071", 1}, {"BABY BOY", 1}, {"nobody", 0}, {"", 4}};
    for (const FilterCase& f : filters) {
        SCOPED_TRACE(f.text);
        QTest::keyClicks(records().filter(), "");
        records().filter()->clear();
        QTest::keyClicks(records().filter(), f.text);
        EXPECT_EQ(records().shown_count(), f.shown);
        EXPECT_EQ(records().count(), 4) << "nothing leaves the list";
    }
    // A selected row that the filter hides is no longer selected: Delete cannot reach it.
    select(records(), "DAHL.pat");
    QTest::keyClicks(records().filter(), "HALV");
    EXPECT_EQ(records().selected_index(), -1);
    records().filter()->clear();
    EXPECT_EQ(std::string(window_->lists().record_dir().c_str()), install_.records());
    EXPECT_EQ(std::string(window_->lists().printout_dir().c_str()), install_.printouts());
}

// Without its folder setting a list would show the working directory (the home folder from
// the menu), and Delete would remove those files: the setting is refused instead.
TEST_F(FileListsTest, AMissingOrEmptyFolderSettingListsAndDeletesNothing) {
    struct Case {
        const char* key;
        std::string value;  // "-": the key is left out
    };
    const Case cases[] = {{"PatientRecordDir", ""},
                          {"PatientRecordDir", "-"},
                          {"PrintoutDir", ""},
                          {"PrintoutDir", "-"}};
    // The working directory holds files of the kinds the lists show.
    write_file(install_.dir() + "stray.pat", "x");
    write_file(install_.dir() + "stray.txt", "x");
    const fs::path was = fs::current_path();
    fs::current_path(install_.dir());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        scripted_box().shown.clear();
        install_.write_ini({{c.key, c.value}});
        if (c.value == "-") {
            std::string text = read_file(install_.ini());
            std::string line = std::string(c.key) + "=-\n";
            text.erase(text.find(line), line.size());
            write_file(install_.ini(), text);
        }
        window_->lists().fill();
        const bool records_key = std::string(c.key) == "PatientRecordDir";
        Alistbox& refused = records_key ? records() : printouts();
        EXPECT_EQ(refused.count(), 0);
        EXPECT_EQ((records_key ? printouts() : records()).count(), records_key ? 1 : 2);
        ASSERT_EQ(box_texts().size(), 1u);
        EXPECT_EQ(box_texts()[0],
                  std::string(c.key) + " is not set in " + install_.ini() + ": nothing is listed");
        scripted_box().answers = {true, true};
        click(records_key ? window_->delete_record_button() : window_->delete_printout_button());
        EXPECT_EQ(box_texts().size(), 1u) << "Delete asked nothing";
    }
    fs::current_path(was);
    EXPECT_TRUE(fs::exists(install_.dir() + "stray.pat"));
    EXPECT_TRUE(fs::exists(install_.dir() + "stray.txt"));
}

TEST_F(FileListsTest, AMissingDirectoryLeavesItsListEmpty) {
    install_.write_ini({{"PatientRecordDir", install_.dir() + "gone/"}});
    window_->lists().fill();
    EXPECT_EQ(records().count(), 0);
    EXPECT_EQ(printouts().count(), 1);
    EXPECT_TRUE(scripted_box().shown.empty());
}

TEST_F(FileListsTest, PrintWithBothBoxesClearSaysSoAndReadsNoFile) {
    // The stored configuration prints to a file; the boxes, not the file, decide.
    install_.write_ini({{"PrintToFile", "1"}});
    select(records(), "DAHL.pat");
    set_print_to_file(false);
    std::string before = trace();
    click_print();
    EXPECT_EQ(box_texts(), std::vector<std::string>({"No output destination selected!"}));
    EXPECT_EQ(trace(), before + "alert: No output destination selected!\n");
    EXPECT_FALSE(busy_cursor_on());
}

TEST_F(FileListsTest, PrintAndDeleteWithNothingSelectedDoNothing) {
    set_print_to_file(true);
    std::string before = trace();
    for (QPushButton* button : {window_->print_button(), window_->delete_record_button(),
                                window_->delete_printout_button()}) {
        click(button);
    }
    EXPECT_TRUE(scripted_box().shown.empty());
    EXPECT_EQ(trace(), before);
    EXPECT_EQ(records().count(), 2);
    EXPECT_EQ(printouts().count(), 1);
    EXPECT_FALSE(busy_cursor_on());
}

// Prints that fail: each is reported on the spot, prints nothing, and the program goes on.
TEST_F(FileListsTest, FailedPrintsAreReportedAndPrintNothing) {
    struct Case {
        const char* name;
        std::function<std::string(InstallDir&)> make;  // makes the file, gives its name
        std::string message;                           // the alert starts with this
    };
    const Case cases[] = {
        {"deleted meanwhile",
         [](InstallDir& dir) {
             write_file(dir.records() + "gone.pat", "x");
             return std::string("gone.pat");
         },
         "Failure opening file: " + install_.records() + "gone.pat"},
        {"empty file",
         [](InstallDir& dir) {
             write_file(dir.records() + "empty.pat", "");
             return std::string("empty.pat");
         },
         "Failure reading file: " + install_.records() + "empty.pat"},
        {"longer than a record image",
         [](InstallDir& dir) {
             write_file(dir.records() + "big.pat", std::string(20000, 'x'));
             return std::string("big.pat");
         },
         "Not a valid patient record file: " + install_.records() + "big.pat"},
        {"no matching template",
         [](InstallDir& dir) {
             dir.chart_record("er_sparse_male_days", "stranger.pat",
                              "TEMPLATE TIMESTAMP = 12345\n");
             return std::string("stranger.pat");
         },
         "Couldn't find matching template for patient record."},
        {"newer record format",
         [](InstallDir& dir) {
             dir.chart_record("er_sparse_male_days", "future.pat", "FORMAT VERSION = 3\n");
             return std::string("future.pat");
         },
         "Record made by a newer program (format version 3): " + install_.records() + "future.pat"},
    };
    set_print_to_file(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scripted_box().shown.clear();
        std::string name = c.make(install_);
        window_->lists().fill();
        select(records(), name);
        if (std::string(c.name) == "deleted meanwhile") {
            fs::remove(install_.records() + name);
        }
        click_print();
        ASSERT_EQ(scripted_box().shown.size(), 1u);
        EXPECT_EQ(scripted_box().shown[0].text.rfind(c.message, 0), 0u)
            << scripted_box().shown[0].text;
        EXPECT_TRUE(traced(scripted_box().shown[0].text + "\n"));
        EXPECT_EQ(window_->statusBar()->currentMessage(), "");
        EXPECT_FALSE(busy_cursor_on());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(scan(install_.printouts(), ".txt"),
                  std::vector<std::string>({"old printout.txt"}));
        EXPECT_FALSE(window_->exit_code().has_value());
    }
}

// The printout file that cannot be made is named with the reason, as the tools name it.
TEST_F(FileListsTest, APrintoutThatCannotBeOpenedIsReportedWithItsPathAndReason) {
    std::string gone = install_.dir() + "gone/";
    install_.write_ini({{"PrintToFile", "1"}, {"PrintoutDir", gone}});
    set_print_to_file(true);
    window_->lists().fill();
    select(records(), "DAHL.pat");
    click_print();
    // The printout takes the record file's own name.
    EXPECT_EQ(box_texts(), std::vector<std::string>({gone + "DAHL.txt: Failure "
                                                            "opening text file for printing: No "
                                                            "such file or directory"}));
    EXPECT_FALSE(busy_cursor_on());
}

TEST_F(FileListsTest, APrintUsesTheBoxAsClickedAndRefillsBothLists) {
    // Not saved: the box in its new state decides.
    set_print_to_file(true);
    // Listed after the last filling: shows up only with the refill.
    write_file(install_.records() + "late.pat", "x");
    select(records(), "HALVORSEN.pat");
    // The status texts as they are shown, each with whether the busy cursor was on.
    std::vector<std::pair<std::string, bool>> statuses;
    QObject::connect(window_->statusBar(), &QStatusBar::messageChanged,
                     [&statuses](const QString& text) {
                         statuses.emplace_back(text.toStdString(), busy_cursor_on());
                     });
    click_print();
    EXPECT_TRUE(scripted_box().shown.empty()) << box_texts().front();
    const std::string printed =
        "Printed HALVORSEN ERIK (HALVORSEN.pat) to " + install_.printouts() + "HALVORSEN.txt";
    EXPECT_EQ(statuses, (std::vector<std::pair<std::string, bool>>{{"Scanning template...", true},
                                                                   {"Generating printout...", true},
                                                                   {printed, true}}));
    std::vector<std::string> made = scan(install_.printouts(), ".txt");
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(sorted(items(printouts())), sorted(made));
    EXPECT_EQ(records().count(), 3);
    // The printed record stays selected.
    dsstring selected;
    records().selected_text(selected);
    EXPECT_STREQ(selected.c_str(), "HALVORSEN.pat");
    EXPECT_TRUE(traced("Trying to print patient: HALVORSEN ERIK\n"));
    EXPECT_TRUE(traced("Printed: HALVORSEN.pat\n"));
    EXPECT_TRUE(traced("PrintToPrinter 0, PrintToFile 1\n"));
    EXPECT_EQ(window_->statusBar()->currentMessage().toStdString(), printed);
    EXPECT_FALSE(busy_cursor_on());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(window_->changed()) << "printing saves nothing";
}

// Print on the printer follows the printing settings as they stand at the click: PdfDir takes
// the chart as a PDF on the PaperSize paper; an unknown PaperSize is refused in an alert that
// names it, and nothing is printed.
TEST_F(FileListsTest, PrintOnThePrinterFollowsThePrintingSettings) {
    const char* pdfinfo = "/usr/bin/pdfinfo";
    if (!fs::exists(pdfinfo)) {
        GTEST_SKIP() << pdfinfo << " is not installed";
    }
    ::unsetenv("TALVO_PRINT_TO_PDF");
    std::string pdfs = install_.dir() + "pdf";
    fs::create_directory(pdfs);
    struct Case {
        const char* paper;
        const char* page_size;  // empty: refused
        std::vector<std::string> alerts;
    };
    const Case cases[] = {
        {"A4", "pts (A4)", {}},
        {"", "612 x 792 pts (letter)", {}},
        {"Legal",
         "",
         {"Couldn't initialize printer: unknown PaperSize \"Legal\" in voskari.ini (Letter or "
          "A4)"}},
    };
    set_print_to_file(false);
    click(window_->option_box(kPrintToPrinterBox));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paper);
        scripted_box().shown.clear();
        for (const auto& entry : fs::directory_iterator(pdfs)) {
            fs::remove(entry.path());
        }
        install_.write_ini({{"PdfDir", pdfs}, {"PaperSize", c.paper}});
        select(records(), "DAHL.pat");
        click_print();
        EXPECT_EQ(box_texts(), c.alerts);
        std::vector<std::string> made = scan(pdfs, ".pdf");
        if (c.page_size[0] == '\0') {
            EXPECT_TRUE(made.empty());
            continue;
        }
        // The PDF takes the record file's own name, as the printout does.
        ASSERT_EQ(made, std::vector<std::string>({"DAHL.pdf"}));
        testing_support::ToolResult info =
            testing_support::run_tool(pdfinfo, {pdfs + "/" + made.front()});
        EXPECT_NE(info.out.find(c.page_size), std::string::npos) << info.out;
    }
    EXPECT_EQ(scan(install_.printouts(), ".txt"), std::vector<std::string>({"old printout.txt"}));
}

TEST_F(FileListsTest, PrintAndDeleteUseTheDirectoriesOfTheLastFilling) {
    set_print_to_file(true);
    select(records(), "DAHL.pat");
    // Another program points the configuration elsewhere; the lists still show the old one.
    install_.write_ini({{"PatientRecordDir", install_.dir() + "elsewhere/"}});
    scripted_box().answers = {true};
    click(window_->delete_record_button());
    EXPECT_EQ(box_texts(),
              std::vector<std::string>({"Delete file: " + install_.records() + "DAHL.pat"}));
    EXPECT_FALSE(fs::exists(install_.records() + "DAHL.pat"));
}

TEST_F(FileListsTest, DeleteAsksAndRemovesOnlyOnYes) {
    struct Case {
        const char* name;
        bool record_list;
        const char* file;
        bool yes;
    };
    const Case cases[] = {
        {"record, no", true, "DAHL.pat", false},
        {"record, yes", true, "DAHL.pat", true},
        {"printout, no", false, "old printout.txt", false},
        {"printout, yes", false, "old printout.txt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scripted_box().shown.clear();
        Alistbox& list = c.record_list ? records() : printouts();
        std::string dir = c.record_list ? install_.records() : install_.printouts();
        int before = list.count();
        select(list, c.file);
        scripted_box().answers = {c.yes};
        click(c.record_list ? window_->delete_record_button() : window_->delete_printout_button());
        ASSERT_EQ(scripted_box().shown.size(), 1u);
        EXPECT_EQ(scripted_box().shown[0].text, "Delete file: " + dir + c.file);
        // Enter answers No: a file is never deleted by a key pressed once too often.
        EXPECT_EQ(scripted_box().shown[0].style, MessageBoxStyle::yesno_question_no_default);
        EXPECT_EQ(fs::exists(dir + c.file), !c.yes);
        EXPECT_EQ(list.count(), c.yes ? before - 1 : before);
        EXPECT_EQ(traced("Deleted: " + dir + c.file + "\n"), c.yes);
        if (c.yes) {
            // No other file is selected in its place, so Delete again asks nothing.
            EXPECT_EQ(list.selected_index(), -1);
            scripted_box().answers = {true};
            click(c.record_list ? window_->delete_record_button()
                                : window_->delete_printout_button());
            EXPECT_EQ(scripted_box().shown.size(), 1u);
            EXPECT_EQ(list.count(), before - 1);
        }
    }
}

// Drops this process's file-system rights to those of an ordinary user while it lives, so
// that a read-only directory refuses even when the tests run as root.
class OrdinaryUser {
  public:
    OrdinaryUser() : was_(::geteuid()) {
        if (was_ == 0) {
            ::setfsuid(65534);
            ::setfsgid(65534);
        }
    }
    ~OrdinaryUser() {
        if (was_ == 0) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }
    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;

  private:
    uid_t was_;
};

TEST_F(FileListsTest, RefusedDeletesKeepTheFileAndItsItem) {
    // A directory named like a record is listed but cannot be deleted as a file.
    fs::create_directory(install_.records() + "folder.pat");
    window_->lists().fill();
    select(records(), "folder.pat");
    scripted_box().answers = {true};
    click(window_->delete_record_button());
    EXPECT_EQ(box_texts().back(), "File is a directory, cannot delete");
    EXPECT_EQ(records().count(), 3);

    // A read-only directory: permission denied.
    scripted_box().shown.clear();
    select(records(), "DAHL.pat");
    ::chmod(install_.records().c_str(), 0555);
    {
        OrdinaryUser user;
        scripted_box().answers = {true};
        click(window_->delete_record_button());
    }
    ::chmod(install_.records().c_str(), 0755);
    EXPECT_EQ(box_texts(),
              std::vector<std::string>({"Delete file: " + install_.records() + "DAHL.pat",
                                        "File is read-only or in use, cannot delete"}));
    EXPECT_TRUE(fs::exists(install_.records() + "DAHL.pat"));
    EXPECT_EQ(records().count(), 3);
    EXPECT_FALSE(window_->exit_code().has_value());
}

TEST(DeleteFailureText, ChosenByTheErrorNumber) {
    struct Case {
        int error_number;
        const char* text;
    };
    const Case cases[] = {
        {EISDIR, "File is a directory, cannot delete"},
        {ENOENT, "File does not exist, cannot delete"},
        {EACCES, "File is read-only or in use, cannot delete"},
        {EPERM, "File is read-only or in use, cannot delete"},
        {EROFS, "File is read-only or in use, cannot delete"},
        {EBUSY, "File is in use, cannot delete"},
        {EIO, "File is in use, cannot delete"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(delete_failure_text(c.error_number), c.text) << c.error_number;
    }
}

// From the handheld stand-in's charting to the printout: records made with talvo chart are
// listed, one is printed again and its printout equals the golden printout of that record.
TEST_F(FileListsTest, EndToEndPrintoutEqualsTheGoldenPrintout) {
    set_print_to_file(true);
    select(records(), "HALVORSEN.pat");
    click_print();
    ASSERT_TRUE(scripted_box().shown.empty()) << box_texts().front();
    std::string printout;
    for (const std::string& name : scan(install_.printouts(), ".txt")) {
        if (name != "old printout.txt") {
            printout = install_.printouts() + name;
        }
    }
    ASSERT_FALSE(printout.empty());
    EXPECT_EQ(read_file(printout),
              read_file(std::string(TALVO_GOLDEN_DIR) + "/er_history_male_years.txt"));
}

TEST_F(FileListsTest, DoubleClicksOpenReadOnlyViewers) {
    struct Case {
        const char* name;
        bool record_list;
        const char* item;
        std::string title;
        std::string text_file;
    };
    const Case cases[] = {
        {"printout", false, "old printout.txt", "old printout.txt",
         install_.printouts() + "old printout.txt"},
        {"record's chart", true, "DAHL.pat", "Chart: DAHL.pat",
         std::string(TALVO_GOLDEN_DIR) + "/er_sparse_male_days.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Alistbox& list = c.record_list ? records() : printouts();
        select(list, c.item);
        QTreeWidgetItem* item = list.list()->currentItem();
        QRect rect = list.list()->visualItemRect(item);
        // A double click is a click followed by a second press, as the platform delivers it.
        QTest::mouseClick(list.list()->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(list.list()->viewport(), Qt::LeftButton, {}, rect.center());
        QList<ViewerWindow*> viewers = viewers_of(*window_);
        ASSERT_EQ(viewers.size(), 1);
        ViewerWindow* viewer = viewers.front();
        EXPECT_TRUE(viewer->isVisible());
        EXPECT_TRUE(viewer->isWindow());
        EXPECT_EQ(viewer->windowTitle().toStdString(), c.title);
        EXPECT_TRUE(viewer->text_view()->isReadOnly());
        EXPECT_EQ(viewer->text_view()->toPlainText().toStdString() + "", read_file(c.text_file));
        viewer->close();
        QTest::qWait(1);
    }
    EXPECT_TRUE(scripted_box().shown.empty());
    // The chart was shown without making a printout file.
    EXPECT_EQ(scan(install_.printouts(), ".txt"), std::vector<std::string>({"old printout.txt"}));
}

// A HotSync while the window is open: its records show up without a click, and the row the
// user had selected stays selected.
TEST_F(FileListsTest, AFileSavedMeanwhileShowsUpByItselfKeepingTheSelection) {
    select(records(), "DAHL.pat");
    install_.chart_record("er_normal_exam_female_days", "NEW ARRIVAL.pat");
    EXPECT_TRUE(QTest::qWaitFor([this] { return records().count() == 3; }, 20000));
    dsstring selected;
    records().selected_text(selected);
    EXPECT_STREQ(selected.c_str(), "DAHL.pat");
    fs::remove(install_.printouts() + "old printout.txt");
    EXPECT_TRUE(QTest::qWaitFor([this] { return printouts().count() == 0; }, 20000));
    EXPECT_TRUE(scripted_box().shown.empty());
}

// The print runs off the window's thread: while it runs the window answers, shows that it is
// busy and takes no second print.
TEST_F(FileListsTest, APrintRunsWhileTheWindowAnswers) {
    set_print_to_file(true);
    select(records(), "HALVORSEN.pat");
    click(window_->print_button());
    ASSERT_TRUE(window_->lists().print_running());
    EXPECT_TRUE(window_->busy_indicator()->isVisible());
    EXPECT_FALSE(window_->print_button()->isEnabled());
    click(window_->option_box(2));  // handled at once, the print still running
    EXPECT_TRUE(window_->changed());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window_->lists().print_running(); }, 120000));
    QTest::qWait(1);
    EXPECT_FALSE(window_->busy_indicator()->isVisible());
    EXPECT_TRUE(window_->print_button()->isEnabled());
    EXPECT_TRUE(fs::exists(install_.printouts() + "HALVORSEN.txt"));
    EXPECT_TRUE(scripted_box().shown.empty()) << box_texts().front();
}

// The keyboard: Enter on a row opens its viewer; in the viewer Ctrl+F finds text, Print
// prints the record again, and Escape closes it. The printout's Windows-1252 text reads right.
TEST_F(FileListsTest, EnterOpensTheViewerWhichFindsPrintsAndClosesOnEscape) {
    write_file(install_.printouts() + "HALVORSEN.txt", "Temperature 38\xb0 C, pain 7/10\n");
    window_->lists().fill();
    select(printouts(), "HALVORSEN.txt");
    printouts().list()->setFocus();
    QTest::keyClick(printouts().list(), Qt::Key_Return);
    ASSERT_EQ(viewers_of(*window_).size(), 1);
    QPointer<ViewerWindow> viewer = viewers_of(*window_).front();
    EXPECT_EQ(viewer->text_view()->toPlainText(),
              QString::fromUtf8("Temperature 38\u00b0 C, pain 7/10\n"));

    viewer->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(viewer));
    QTest::keySequence(viewer->windowHandle(), QKeySequence::Find);
    EXPECT_TRUE(viewer->find_box()->hasFocus());
    QTest::keyClicks(viewer->find_box(), QString::fromUtf8("38\u00b0"));
    QTest::keyClick(viewer->find_box(), Qt::Key_Return);
    EXPECT_EQ(viewer->text_view()->textCursor().selectedText(), QString::fromUtf8("38\u00b0"));
    EXPECT_FALSE(viewer->find(QStringLiteral("absent")));

    // The printout's record is there: Print prints it as the list's Print does.
    set_print_to_file(true);
    ASSERT_TRUE(viewer->print_button()->isEnabled());
    fs::remove(install_.printouts() + "HALVORSEN.txt");
    click(viewer->print_button());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window_->lists().print_running(); }, 120000));
    EXPECT_TRUE(fs::exists(install_.printouts() + "HALVORSEN.txt"));

    QTest::keyClick(viewer->find_box(), Qt::Key_Escape);
    QTest::qWait(1);
    EXPECT_TRUE(viewer.isNull() || !viewer->isVisible());
    EXPECT_TRUE(scripted_box().shown.empty()) << box_texts().front();
}

// A chart printed as a PDF file is shown as its pages beside the printout's text.
TEST_F(FileListsTest, APdfPrintoutIsShownAsItsPages) {
    testing_support::TempDir pdfs;
    setenv("TALVO_PRINT_TO_PDF", pdfs.path().c_str(), 1);
    set_print_to_file(true);
    if (!window_->option_box(1)->isChecked()) {
        click(window_->option_box(1));  // Print To Printer
    }
    select(records(), "DAHL.pat");
    click_print();
    unsetenv("TALVO_PRINT_TO_PDF");
    ASSERT_TRUE(scripted_box().shown.empty()) << box_texts().front();
    ASSERT_TRUE(fs::exists(pdfs.file("DAHL.pdf")));
    EXPECT_NE(window_->statusBar()->currentMessage().toStdString().find("and a PDF file in " +
                                                                        pdfs.path().string()),
              std::string::npos)
        << window_->statusBar()->currentMessage().toStdString();

    setenv("TALVO_PRINT_TO_PDF", pdfs.path().c_str(), 1);
    select(printouts(), "DAHL.txt");
    window_->lists().view_selected_printout();
    unsetenv("TALVO_PRINT_TO_PDF");
    ASSERT_EQ(viewers_of(*window_).size(), 1);
    ViewerWindow* viewer = viewers_of(*window_).front();
    ASSERT_NE(viewer->pdf_view(), nullptr);
    ASSERT_NE(viewer->pdf_view()->document(), nullptr);
    EXPECT_GE(viewer->pdf_view()->document()->pageCount(), 1);
    viewer->close();
    QTest::qWait(1);
}

TEST_F(FileListsTest, ClosingTheMainWindowClosesItsViewers) {
    select(printouts(), "old printout.txt");
    window_->lists().view_selected_printout();
    ASSERT_EQ(viewers_of(*window_).size(), 1);
    QPointer<ViewerWindow> viewer = viewers_of(*window_).front();
    ASSERT_TRUE(viewer->isVisible());
    window_->close();
    QTest::qWait(1);
    EXPECT_TRUE(viewer.isNull() || !viewer->isVisible());
    EXPECT_EQ(window_->exit_code(), 0);
}

}  // namespace
}  // namespace talvo

// The record and printout lists in the running window, on real files: filling in directory
// order, printing again (destinations from the boxes, the refusals, the refill), deleting
// (the question, the refusals by error number), and the end-to-end road from talvo chart
// to the golden printout.
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <cerrno>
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

std::vector<std::string> items(const Alistbox& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.count(); ++i) {
        names.push_back(list.list()->item(i)->text().toStdString());
    }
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
    auto found = list.list()->findItems(QString::fromStdString(name), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name;
    list.list()->setCurrentItem(found.front());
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

TEST_F(FileListsTest, ListsHoldTheMatchingEntriesInDirectoryOrder) {
    write_file(install_.records() + "notes.doc", "x");
    write_file(install_.records() + "UPPER.PAT", "x");
    fs::create_directory(install_.records() + "folder.pat");  // directories are listed too
    write_file(install_.printouts() + "second.txt", "x");
    window_->lists().fill();
    EXPECT_EQ(items(records()), scan(install_.records(), ".pat"));
    EXPECT_EQ(records().count(), 4);
    EXPECT_EQ(items(printouts()), scan(install_.printouts(), ".txt"));
    EXPECT_EQ(printouts().count(), 2);
    EXPECT_EQ(std::string(window_->lists().record_dir().c_str()), install_.records());
    EXPECT_EQ(std::string(window_->lists().printout_dir().c_str()), install_.printouts());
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
    click(window_->print_button());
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
        click(window_->print_button());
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
    select(records(), "DAHL.pat");
    click(window_->print_button());
    EXPECT_EQ(box_texts(), std::vector<std::string>({gone + "BABY BOY DAHL 20076 .txt: Failure "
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
    click(window_->print_button());
    EXPECT_TRUE(scripted_box().shown.empty()) << box_texts().front();
    EXPECT_EQ(statuses,
              (std::vector<std::pair<std::string, bool>>{
                  {"Scanning template...", true}, {"Generating printout...", true}, {"", true}}));
    std::vector<std::string> made = scan(install_.printouts(), ".txt");
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(items(printouts()), made);
    EXPECT_EQ(records().count(), 3);
    EXPECT_TRUE(traced("Trying to print patient: HALVORSEN ERIK\n"));
    EXPECT_TRUE(traced("Printed: HALVORSEN.pat\n"));
    EXPECT_TRUE(traced("PrintToPrinter 0, PrintToFile 1\n"));
    EXPECT_EQ(window_->statusBar()->currentMessage(), "");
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
        click(window_->print_button());
        EXPECT_EQ(box_texts(), c.alerts);
        std::vector<std::string> made = scan(pdfs, ".pdf");
        if (c.page_size[0] == '\0') {
            EXPECT_TRUE(made.empty());
            continue;
        }
        ASSERT_EQ(made, std::vector<std::string>({"BABY BOY DAHL 20076 .pdf"}));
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
        EXPECT_EQ(scripted_box().shown[0].style, MessageBoxStyle::yesno_question);
        EXPECT_EQ(fs::exists(dir + c.file), !c.yes);
        EXPECT_EQ(list.count(), c.yes ? before - 1 : before);
        EXPECT_EQ(traced("Deleted: " + dir + c.file + "\n"), c.yes);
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
    click(window_->print_button());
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
        QListWidgetItem* item = list.list()->currentItem();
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

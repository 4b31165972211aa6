// The window-control kit on real Qt widgets: the controls it makes and where, the labelled
// list box, the status bar, the busy cursor, and its checks.
#include <gtest/gtest.h>
#include <QFontMetrics>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <string>
#include <vector>

#include "config_app/gui_support.h"
#include "config_app/guilib.h"

namespace talvo {
namespace {

using gui_testing::qt_app;
using testing_support::assertion_message;
using testing_support::exception_message;

// A main window with its client area, and the kit initialised on it.
class GuilibTest : public ::testing::Test, private gui_testing::WithQtApp {
  protected:
    // The central widget is set before guilib_init, as the controls become its children. The
    // window is already shown by then, so a control made later appears only if it is shown
    // explicitly.
    void SetUp() override {
        qt_app();
        reset_guilib_state();
        window_.setCentralWidget(new QWidget(&window_));
        window_.resize(800, 600);
        window_.show();
        guilib_init(window_, [this](int id) { commands_.push_back(id); });
        t_ = QFontMetrics(window_.font()).height();
    }
    // Runs before the fixture's members are destroyed, so the kit is reset while window_ still
    // exists.
    void TearDown() override { reset_guilib_state(); }

    QMainWindow window_;
    // The ids the kit's command callback received, in order of arrival.
    std::vector<int> commands_;
    // Text height in the window's font, the unit for the size checks that depend on the font.
    int t_ = 0;
};

TEST(GuilibUninitialised, EveryControlAndMeasureFailsBeforeInit) {
    qt_app();
    reset_guilib_state();
    // Each entry must stop at the same initialisation check, whatever else it would do. The
    // Alistbox is a temporary, so its create is tested on a fresh object.
    const std::vector<std::function<void()>> calls = {
        [] { create_button(0, 0, 10, 10, 1, "b"); },
        [] { create_checkbox(0, 0, 10, 10, 1, "c"); },
        [] { create_label(0, 0, 10, 10, "%s", "l"); },
        [] { text_width("x"); },
        [] { text_height(); },
        [] { Alistbox().create(0, 0, 10, 40, 1, "t"); },
        [] { create_status_bar(84); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // Names the failing entry by its index: 3 is text_width, for example.
        SCOPED_TRACE(i);
        EXPECT_EQ(assertion_message(calls[i]), "guilib not initialized");
    }
    // The status text has a check of its own, about the missing bar and not about initialisation.
    EXPECT_EQ(assertion_message([] { set_status_text("x"); }), "No status bar created");
}

TEST_F(GuilibTest, MeasuresTextInTheMainWindowsFont) {
    EXPECT_EQ(text_height(), t_);
    // Both heights come from the same font metrics, so equality alone would also hold for a font
    // with no usable height.
    EXPECT_GT(t_, 8);
    QFontMetrics metrics(window_.font());
    EXPECT_EQ(text_width("Download Templates When Modified"),
              metrics.horizontalAdvance(QStringLiteral("Download Templates When Modified")));
    // The size comes from the offscreen platform's screen file, not from the 800 by 600 window.
    EXPECT_EQ(screen_width(), 1024);
    EXPECT_EQ(screen_height(), 768);
}

TEST_F(GuilibTest, ButtonsAndCheckBoxesSitWhereToldAndSendTheirCommand) {
    QPushButton* button = create_button(10, 20, 80, 24, 82, "Print");
    QCheckBox* box = create_checkbox(30, 40, 200, 20, 78, "Print To File");
    EXPECT_EQ(button->parentWidget(), window_.centralWidget());
    EXPECT_EQ(button->geometry(), QRect(10, 20, 80, 24));
    EXPECT_EQ(box->geometry(), QRect(30, 40, 200, 20));
    // Qt leaves a child hidden when it is added to a parent that is already shown, so this proves
    // that the kit shows its controls.
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), "Print");

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(commands_, std::vector<int>({82}));

    // The check box toggles itself; set_check does not count as a click.
    EXPECT_EQ(get_check(*box), 0);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(get_check(*box), 1);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(get_check(*box), 0);
    set_check(*box, 1);
    EXPECT_EQ(get_check(*box), 1);
    // One button click and two check box clicks give 82, 78, 78. A fourth entry would mean that
    // set_check had sent a command.
    EXPECT_EQ(commands_, std::vector<int>({82, 78, 78}));
}

TEST_F(GuilibTest, LabelsAreSunkenCentredAndFormatted) {
    QLabel* label = create_label(5, 6, 150, t_ + 2, "%s %d", "Count", 7);
    EXPECT_EQ(label->text(), "Count 7");
    EXPECT_EQ(label->geometry(), QRect(5, 6, 150, t_ + 2));
    EXPECT_EQ(label->alignment(), Qt::AlignCenter);
    EXPECT_EQ(label->frameShadow(), QFrame::Sunken);
    EXPECT_NE(label->frameShape(), QFrame::NoFrame);

    std::string long_text(300, 'x');
    // The formatted text is cut, not rejected: 300 characters come back as 255.
    EXPECT_EQ(create_label(0, 0, 10, 10, "%s", long_text.c_str())->text().size(), 255);
}

TEST_F(GuilibTest, LabelledListBoxLiesUnderItsLabelAndFilter) {
    Alistbox box;
    box.create(300, 8, 350, 500, 79, "Patient Records");
    EXPECT_EQ(box.left, 300);
    EXPECT_EQ(box.top, 8);
    // right and bottom are the origin plus the size, 300 + 350 = 650 and 8 + 500 = 508, one more
    // than QRect's own right() and bottom() would give.
    EXPECT_EQ(box.right, 650);
    EXPECT_EQ(box.bottom, 508);
    EXPECT_EQ(box.area()->geometry(), QRect(300, 8, 350, 500));
    EXPECT_EQ(box.label()->text(), "Patient Records");
    // Lets the event loop run so that the layout has placed the three children before their
    // geometry is read.
    QTest::qWait(1);
    // Top to bottom inside the area: the label, the filter box, the list filling the rest.
    const QRect label = box.label()->geometry();
    const QRect filter = box.filter()->geometry();
    const QRect list = box.list()->geometry();
    EXPECT_EQ(label.top(), 0);
    EXPECT_LT(label.bottom(), filter.top());
    EXPECT_LT(filter.bottom(), list.top());
    // These rectangles are relative to the area, which is 500 high, and QRect::bottom() is the
    // last row inside, so a list that reaches the end has 499.
    EXPECT_EQ(list.bottom(), 499);
    // The label, the filter and the gaps may together take at most three rows of t_ + 12; with a
    // t_ of 14 the list keeps at least 422 pixels.
    EXPECT_GE(list.height(), 500 - 3 * (t_ + 12));
    // Without columns, items stay in the order added.
    EXPECT_FALSE(box.list()->isSortingEnabled());
}

TEST_F(GuilibTest, ListItemsKeepTheirOrderAndSelection) {
    Alistbox box;
    box.create(0, 0, 300, 200, 79, "Printouts");
    // Starts non-empty to show that a call without a selection returns -1 and also clears the
    // text.
    dsstring text("stale");
    EXPECT_EQ(box.selected_text(text), -1);
    EXPECT_STREQ(text.c_str(), "");
    EXPECT_EQ(box.selected_index(), -1);

    // Neither case-sensitive nor case-insensitive sorting would give this order, so the checks
    // below tell insertion order from both.
    for (const char* name : {"zeta.pat", "alpha.pat", "Mid.pat"}) {
        box.add_item(name);
    }
    ASSERT_EQ(box.count(), 3);
    EXPECT_EQ(box.list()->topLevelItem(0)->text(0), "zeta.pat");
    EXPECT_EQ(box.list()->topLevelItem(2)->text(0), "Mid.pat");

    box.list()->setCurrentItem(box.list()->topLevelItem(1));
    EXPECT_EQ(box.selected_text(text), 1);
    EXPECT_STREQ(text.c_str(), "alpha.pat");

    box.delete_item(1);
    EXPECT_EQ(box.count(), 2);
    // Items after the deleted one move up: Mid.pat goes from index 2 to 1.
    EXPECT_EQ(box.list()->topLevelItem(1)->text(0), "Mid.pat");
    box.delete_item(7);  // out of range: nothing
    EXPECT_EQ(box.count(), 2);

    // An item keeps its bytes, even when they are not valid UTF-8.
    box.add_item("caf\xe9.pat");
    // Two items were left after the deletion, so the new one is at index 2 and the long one below
    // at 3.
    box.list()->setCurrentItem(box.list()->topLevelItem(2));
    box.selected_text(text);
    EXPECT_STREQ(text.c_str(), "caf\xe9.pat");

    // Items are cut to 255 characters.
    std::string long_name(300, 'n');
    box.add_item(long_name.c_str());
    box.list()->setCurrentItem(box.list()->topLevelItem(3));
    box.selected_text(text);
    EXPECT_EQ(text.length(), 255);

    box.clear();
    EXPECT_EQ(box.count(), 0);
    // Clearing drops the selection too; item 3 was current until then.
    EXPECT_EQ(box.selected_index(), -1);
}

TEST_F(GuilibTest, ListBoxScrollsSidewaysAsFarAsItsWidestItem) {
    Alistbox box;
    box.create(0, 0, 250, 200, 80, "Printouts");
    box.add_item("short.txt");
    // The scroll bar's range and visibility are settled by events, so each check waits for the
    // loop to run once.
    QTest::qWait(1);
    QScrollBar* bar = box.list()->horizontalScrollBar();
    EXPECT_FALSE(bar->isVisible());
    // Sixty W's make the item much wider than the 250 pixel box.
    std::string wide = "HALVORSEN ERIK 20071 BED 4 " + std::string(60, 'W') + ".txt";
    box.add_item(wide.c_str());
    QTest::qWait(1);
    EXPECT_TRUE(bar->isVisible());
    int text = QFontMetrics(box.list()->font()).horizontalAdvance(QString::fromStdString(wide));
    // The bar's maximum plus the viewport's width is the full width that can be reached, which
    // must cover the whole text.
    EXPECT_GE(bar->maximum() + box.list()->viewport()->width(), text);
}

TEST_F(GuilibTest, StatusBarShowsTextInItsSinglePart) {
    QStatusBar* bar = create_status_bar(84);
    // QMainWindow::statusBar() makes a bar of its own if none is set, so getting the same pointer
    // proves that the kit's bar was installed in the window.
    EXPECT_EQ(window_.statusBar(), bar);
    EXPECT_EQ(bar->currentMessage(), "");
    set_status_text("Scanning template...");
    EXPECT_EQ(bar->currentMessage(), "Scanning template...");
    set_status_text("");
    EXPECT_EQ(bar->currentMessage(), "");
}

TEST_F(GuilibTest, BusyCursorIsATwoStateSwitch) {
    // The override cursor belongs to the whole application, so one left over from elsewhere would
    // spoil the checks below.
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    set_busy_cursor(false);  // not busy: nothing
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(busy_cursor_on());

    set_busy_cursor(true);
    // Qt stacks override cursors. A second push here would leave a wait cursor behind after the
    // single switch off below.
    set_busy_cursor(true);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_TRUE(busy_cursor_on());

    // One switch off brings back the cursor from before the first switch on.
    set_busy_cursor(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(busy_cursor_on());
    // Switching off again must not pop anything, or it would take away a cursor the kit did not
    // put up.
    set_busy_cursor(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A cursor that another part of the program put up is the one brought back.
    QApplication::setOverrideCursor(Qt::CrossCursor);
    set_busy_cursor(true);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    set_busy_cursor(false);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
    // Pops the test's own cross cursor, because the QApplication outlives this test.
    QApplication::restoreOverrideCursor();
}

}  // namespace
}  // namespace talvo

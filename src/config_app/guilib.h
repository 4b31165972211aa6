// guilib: the configuration program's window-control kit, a thin layer over Qt Widgets. It
// remembers the main window, measures text in the main window's font, and makes the
// controls (push buttons, automatic check boxes, sunken centred labels, labelled list boxes,
// the status bar) as children of the main window's client area, placed in client pixels.
// A click on a button or check box is handed to the main window's command handler with the
// control's command id, as the original window procedure received it. It also switches the
// busy cursor. The program has one main window, so the kit keeps its state in one place.
//
// Every operation that makes a control or measures text fails "guilib not initialized"
// (an assertion failure) before guilib_init.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVariantList>
#include <functional>

#include "base/printf_attr.h"
#include "support/dsstring.h"

namespace talvo {

// Receives the command id of a clicked button or check box.
using CommandHandler = std::function<void(int id)>;

// Item and label texts are cut to this many characters.
inline constexpr int kGuilibTextLimit = 255;

// Stores the main window (whose central widget is the client area the controls go into)
// and the command handler, and takes the text height from the main window's font. The
// main window must have its central widget.
void guilib_init(QMainWindow& main_window, CommandHandler on_command);

// The primary screen's size in pixels.
int screen_width();
int screen_height();

// The character height of the main window's font, as measured at guilib_init.
int text_height();
// The width in pixels of text drawn in the main window's font.
int text_width(const char* text);

// A push button at (x, y), w by h; a click sends command id.
QPushButton* create_button(int x, int y, int w, int h, int id, const char* text);
// An automatic check box (it toggles itself when clicked); a click sends command id.
QCheckBox* create_checkbox(int x, int y, int w, int h, int id, const char* text);
// state: 1 checked, 0 clear.
void set_check(QCheckBox& box, int state);
int get_check(const QCheckBox& box);
// A centred static text with a sunken edge; its text is format filled into 256 bytes.
QLabel* create_label(int x, int y, int w, int h, const char* format, ...) TALVO_PRINTF(5, 6);

// A list under a label that names it, with a filter box between them: a table of one row
// per item, sortable by any column when the columns are given (set_columns); without them
// one column, and the items stay in the order added. Each row keeps its item's bytes (the
// file name), which selected_text gives back whatever the row shows.
class Alistbox {
  public:
    // The labelled area spans (x, y) to (x + w, y + h): the label on top, the filter box,
    // the list filling the rest. It lies in the client area until a layout takes it.
    void create(int x, int y, int w, int h, int id, const char* title);
    // Headers of the columns; the first shows the item, the others what add_row gives.
    void set_columns(const QStringList& headers);
    void clear();
    // Appends text (cut to 255 characters) as the last item. The item keeps its bytes as
    // given; they are shown as local 8-bit text.
    void add_item(const char* text);
    // Appends an item whose row shows columns (the first in place of the text; a QDateTime
    // sorts as a time). The row stays hidden while it does not match the filter.
    void add_row(const char* text, const QVariantList& columns);
    // Removes the row at index (in the order shown); an index out of range removes nothing.
    void delete_item(int index);
    // The index of the selected row in the order shown, or -1.
    int selected_index() const;
    // The selected item's bytes into out (empty when nothing is selected); returns the
    // selected index or -1.
    int selected_text(dsstring& out) const;
    // Selects the row of the item text; false (and nothing selected) when there is none.
    bool select_text(const QByteArray& text);
    void clear_selection();
    int count() const;
    // Rows shown: those whose columns hold the filter text (any case); a hidden row is
    // never selected.
    void set_filter(const QString& text);
    int shown_count() const;
    // Sorts by column, newest or highest first with Qt::DescendingOrder.
    void sort_by(int column, Qt::SortOrder order);

    QWidget* area() const { return area_; }
    QTreeWidget* list() const { return list_; }
    QLabel* label() const { return label_; }
    QLineEdit* filter() const { return filter_; }
    int id() const { return id_; }

    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

  private:
    void apply_filter(QTreeWidgetItem& item) const;

    QPointer<QWidget> area_;
    QPointer<QTreeWidget> list_;
    QPointer<QLabel> label_;
    QPointer<QLineEdit> filter_;
    int id_ = 0;
};

// Runs fn on the program's GUI thread and waits for it: at once when called there, else
// through the event loop (a print running off the window's thread shows its progress and
// asks its questions this way).
void run_on_gui_thread(const std::function<void()>& fn);

// The status bar of the main window, with empty text. Throws Anexception "CreateStatusWindow
// failed" when it cannot be made.
QStatusBar* create_status_bar(int id);
// Shows text in the status bar at once; fails "No status bar created" without one. From
// another thread it is shown through the GUI thread, and nothing happens without a bar.
void set_status_text(const char* text);

// on: unless already busy, shows the wait cursor over the whole program, remembering the
// cursor it replaces; off: if busy, brings that cursor back. Repeated calls in the same
// direction change nothing.
void set_busy_cursor(bool on);
bool busy_cursor_on();

// The kit's state, one for the process.
struct GuilibState {
    QPointer<QMainWindow> main_window;
    QPointer<QWidget> client;
    CommandHandler on_command;
    int text_height = 0;
    QPointer<QStatusBar> status_bar;
    bool busy = false;
};
GuilibState& guilib_state();
// Forgets the main window and status bar and switches the busy cursor off.
void reset_guilib_state();

}  // namespace talvo

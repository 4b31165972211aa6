/*
 * Builds the main window's controls and carries their clicks back as command ids. guilib_init
 * fills one static state, and the control makers get their parent through client_area, which fails
 * until that has happened. A click runs from the lambda connected in place_button to send_command
 * and on to the stored handler. An Alistbox row keeps its item's bytes under Qt::UserRole in
 * column 0, apart from the cells it displays, so an item is found by those bytes however the rows
 * are sorted or filtered. Widgets are held in QPointers, which turn null when Qt deletes them.
 */
#include "config_app/guilib.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdarg>

#include "base/bounded_format.h"
#include "support/failure.h"

namespace talvo {
namespace {

// A check box that a click anywhere in its rectangle toggles, not only on its box and text.
class WholeAreaCheckBox final : public QCheckBox {
  public:
    using QCheckBox::QCheckBox;

  protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// The parent for new controls. Both pointers also turn null when the window is destroyed, so a
// late call fails with the same assertion instead of using a dead widget.
QWidget& client_area() {
    GuilibState& state = guilib_state();
    check_assertion(!state.main_window.isNull() && !state.client.isNull(),
                    "guilib not initialized");
    return *state.client;
}

QString local_text(const char* text) {
    return QString::fromLocal8Bit(text);
}

QByteArray cut_text(const char* text) {
    QByteArray bytes(text);
    // The limit counts bytes of the local encoding, not displayed characters: a 300-byte text
    // keeps its first 255 bytes.
    if (bytes.size() > kGuilibTextLimit) {
        bytes.truncate(kGuilibTextLimit);
    }
    return bytes;
}

void send_command(int id) {
    // Copied: the handler may end the program and reset the kit.
    CommandHandler handler = guilib_state().on_command;
    if (handler) {
        handler(id);
    }
}

// Puts a new button or check box in place, showing, its clicks sending command id.
template <typename Button>
Button* place_button(Button* button, const QRect& rect, int id) {
    button->setGeometry(rect);
    button->setProperty("command_id", id);
    // The lambda holds only the id and the handler is looked up at the click, so controls made
    // earlier follow a later change of handler.
    QObject::connect(button, &QAbstractButton::clicked, [id] { send_command(id); });
    button->show();
    return button;
}

}  // namespace

GuilibState& guilib_state() {
    static GuilibState state;
    return state;
}

void reset_guilib_state() {
    // Must come before the state is replaced: the busy flag is the sole record that an override
    // cursor is set, and once it is lost the wait cursor would stay on.
    set_busy_cursor(false);
    guilib_state() = GuilibState{};
}

void guilib_init(QMainWindow& main_window, CommandHandler on_command) {
    GuilibState& state = guilib_state();
    state.main_window = &main_window;
    state.client = main_window.centralWidget();
    state.on_command = std::move(on_command);
    // Measured once here, while text_width asks the window for its font at each call; a later font
    // change therefore reaches text_width but not text_height.
    state.text_height = QFontMetrics(main_window.font()).height();
}

int screen_width() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen == nullptr ? 0 : screen->geometry().width();
}

int screen_height() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen == nullptr ? 0 : screen->geometry().height();
}

int text_height() {
    // Called just for its check, so that asking before guilib_init fails instead of returning 0.
    client_area();
    return guilib_state().text_height;
}

int text_width(const char* text) {
    client_area();
    return QFontMetrics(guilib_state().main_window->font()).horizontalAdvance(local_text(text));
}

QPushButton* create_button(int x, int y, int w, int h, int id, const char* text) {
    return place_button(new QPushButton(local_text(cut_text(text)), &client_area()),
                        QRect(x, y, w, h), id);
}

QCheckBox* create_checkbox(int x, int y, int w, int h, int id, const char* text) {
    return place_button(new WholeAreaCheckBox(local_text(cut_text(text)), &client_area()),
                        QRect(x, y, w, h), id);
}

void set_check(QCheckBox& box, int state) {
    // setChecked does not emit clicked, so setting a box from code sends no command; only the
    // user's click does.
    box.setChecked(state != 0);
}

int get_check(const QCheckBox& box) {
    return box.isChecked() ? 1 : 0;
}

QLabel* create_label(int x, int y, int w, int h, const char* format, ...) {
    // Fetched before va_start, so that a failed check cannot leave the function between va_start
    // and va_end.
    QWidget& parent = client_area();
    char text[kTextBufferSize];
    std::va_list args;
    va_start(args, format);
    vformat_bounded(text, sizeof text, format, args);
    va_end(args);
    auto* label = new QLabel(local_text(text), &parent);
    label->setGeometry(x, y, w, h);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->show();
    return label;
}

void Alistbox::create(int x, int y, int w, int h, int id, const char* title) {
    QWidget& parent = client_area();
    left = x;
    top = y;
    // The right and bottom edges lie just outside the area: x = 10 with w = 200 gives right = 210.
    right = x + w;
    bottom = y + h;
    id_ = id;
    area_ = new QWidget(&parent);
    area_->setGeometry(x, y, w, h);
    auto* layout = new QVBoxLayout(area_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    label_ = new QLabel(local_text(cut_text(title)), area_);
    label_->setAlignment(Qt::AlignCenter);
    label_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    layout->addWidget(label_);

    filter_ = new QLineEdit(area_);
    filter_->setPlaceholderText(QStringLiteral("Filter by name or id"));
    filter_->setClearButtonEnabled(true);
    filter_->setAccessibleName(local_text(title) + QStringLiteral(" filter"));
    // The connection captures this, so the Alistbox must stay at the same address for as long as
    // its filter box exists.
    QObject::connect(filter_, &QLineEdit::textChanged,
                     [this](const QString& text) { set_filter(text); });
    layout->addWidget(filter_);

    list_ = new QTreeWidget(area_);
    list_->setProperty("command_id", id);
    list_->setColumnCount(1);
    list_->setHeaderHidden(true);
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setFocusPolicy(Qt::StrongFocus);
    list_->setSortingEnabled(false);
    list_->setAccessibleName(local_text(title));
    // One column scrolls sideways as far as its widest item needs.
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list_->header()->setStretchLastSection(false);
    label_->setBuddy(list_);
    layout->addWidget(list_, 1);
    area_->show();
}

// Needs create first, as list_ is used untested. Turning sorting on ends the order of adding: from
// then on a new row goes to its sorted place, and indexes taken earlier may name other rows.
void Alistbox::set_columns(const QStringList& headers) {
    list_->setColumnCount(static_cast<int>(headers.size()));
    list_->setHeaderLabels(headers);
    list_->setHeaderHidden(false);
    list_->header()->setSectionResizeMode(QHeaderView::Interactive);
    list_->header()->setStretchLastSection(true);
    list_->setSortingEnabled(true);
}

void Alistbox::clear() {
    if (list_) {
        list_->clear();
    }
}

void Alistbox::add_item(const char* text) {
    add_row(text, {});
}

void Alistbox::add_row(const char* text, const QVariantList& columns) {
    check_assertion(!list_.isNull(), "SendMessage failure adding list item");
    QByteArray bytes = cut_text(text);
    int before = list_->topLevelItemCount();
    auto* item = new QTreeWidgetItem;
    // The bytes and cells are set before the item joins the list, because a sorting list chooses
    // the place of a new item by the values it already holds.
    item->setData(0, Qt::UserRole, bytes);
    if (columns.isEmpty()) {
        item->setText(0, local_text(bytes));
    }
    for (int column = 0; column < columns.size(); ++column) {
        item->setData(column, Qt::DisplayRole, columns[column]);
    }
    list_->addTopLevelItem(item);
    // Has to follow the insertion: Qt keeps the hidden state in the view, so setHidden on an item
    // outside a list does nothing.
    apply_filter(*item);
    check_assertion(list_->topLevelItemCount() == before + 1,
                    "SendMessage failure adding list item");
}

void Alistbox::delete_item(int index) {
    if (list_ && index >= 0 && index < list_->topLevelItemCount()) {
        // takeTopLevelItem only detaches the row and hands over its ownership, so it must be
        // deleted here.
        delete list_->takeTopLevelItem(index);
    }
}

int Alistbox::selected_index() const {
    if (!list_) {
        return -1;
    }
    QList<QTreeWidgetItem*> selected = list_->selectedItems();
    // Single selection mode makes the front item the only one. A hidden row counts as no
    // selection, so callers cannot act on a row the user does not see.
    if (selected.isEmpty() || selected.front()->isHidden()) {
        return -1;
    }
    return list_->indexOfTopLevelItem(selected.front());
}

int Alistbox::selected_text(dsstring& out) const {
    int index = selected_index();
    if (index < 0) {
        out.assign("");
        return -1;
    }
    out.assign(list_->topLevelItem(index)->data(0, Qt::UserRole).toByteArray().constData());
    return index;
}

// Compares the stored bytes exactly, so case matters, and among duplicates the first visible row
// in the shown order wins. A match that the filter hides counts as none, and the previous
// selection is then dropped.
bool Alistbox::select_text(const QByteArray& text) {
    for (int i = 0; list_ && i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        if (!item->isHidden() && item->data(0, Qt::UserRole).toByteArray() == text) {
            list_->setCurrentItem(item);
            return true;
        }
    }
    clear_selection();
    return false;
}

void Alistbox::clear_selection() {
    if (list_) {
        // Qt keeps the current item and the selection apart. set_filter looks at the first and
        // selected_index at the second, so both are cleared.
        list_->setCurrentItem(nullptr);
        list_->clearSelection();
    }
}

int Alistbox::count() const {
    return list_ ? list_->topLevelItemCount() : 0;
}

// Blanks around the filter text are ignored and an empty filter shows the row. Otherwise one cell
// containing the text is enough: "ANN " is trimmed to "ANN" and matches "Joanne". A row that gets
// hidden also loses its selection.
void Alistbox::apply_filter(QTreeWidgetItem& item) const {
    const QString wanted = filter_ ? filter_->text().trimmed() : QString();
    bool shown = wanted.isEmpty();
    for (int column = 0; !shown && column < list_->columnCount(); ++column) {
        shown = item.text(column).contains(wanted, Qt::CaseInsensitive);
    }
    item.setHidden(!shown);
    if (!shown && item.isSelected()) {
        item.setSelected(false);
    }
}

void Alistbox::set_filter(const QString& text) {
    if (!list_) {
        return;
    }
    // setText emits textChanged before it returns, and that nested call finds the texts equal and
    // does the filtering. The outer call returns so that the rows are not gone through twice.
    if (filter_ && filter_->text() != text) {
        filter_->setText(text);  // comes back here through textChanged
        return;
    }
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        apply_filter(*list_->topLevelItem(i));
    }
    // apply_filter deselects a hidden row but leaves it the current item, so that is dropped here.
    QTreeWidgetItem* current = list_->currentItem();
    if (current != nullptr && current->isHidden()) {
        clear_selection();
    }
}

int Alistbox::shown_count() const {
    int shown = 0;
    for (int i = 0; list_ && i < list_->topLevelItemCount(); ++i) {
        shown += list_->topLevelItem(i)->isHidden() ? 0 : 1;
    }
    return shown;
}

void Alistbox::sort_by(int column, Qt::SortOrder order) {
    if (list_) {
        list_->sortByColumn(column, order);
    }
}

QStatusBar* create_status_bar(int id) {
    client_area();
    GuilibState& state = guilib_state();
    auto* bar = new QStatusBar(state.main_window);
    check_exception(bar != nullptr, EXC_general, "CreateStatusWindow failed");
    bar->setProperty("command_id", id);
    bar->setSizeGripEnabled(false);
    state.main_window->setStatusBar(bar);
    bar->clearMessage();
    // Stored only once the window has taken the bar, which it then owns; set_status_text finds the
    // bar through this pointer.
    state.status_bar = bar;
    return bar;
}

void run_on_gui_thread(const std::function<void()>& fn) {
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking queued call to the caller's own thread would deadlock, hence the direct call.
    // From another thread, the GUI thread must be running its event loop: if it sits waiting for
    // the caller without one, neither goes on.
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
}

void set_status_text(const char* text) {
    if (QCoreApplication::instance() != nullptr &&
        QThread::currentThread() != QCoreApplication::instance()->thread()) {
        QString shown = local_text(text);
        // The bar is looked up inside the lambda because widgets may be touched only on the GUI
        // thread.
        run_on_gui_thread([shown] {
            if (QStatusBar* bar = guilib_state().status_bar) {
                bar->showMessage(shown);
            }
        });
        return;
    }
    GuilibState& state = guilib_state();
    check_assertion(!state.status_bar.isNull(), "No status bar created");
    state.status_bar->showMessage(local_text(text));
    // Commands run to their end before the event loop paints again: paint now.
    state.status_bar->repaint();
}

void set_busy_cursor(bool on) {
    GuilibState& state = guilib_state();
    // Qt stacks override cursors, so the flag keeps one push matched to one pop. Calls do not
    // nest: after on, on, off the cursor is already back.
    if (on && !state.busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        state.busy = true;
    } else if (!on && state.busy) {
        QApplication::restoreOverrideCursor();
        state.busy = false;
    }
}

bool busy_cursor_on() {
    return guilib_state().busy;
}

}  // namespace talvo

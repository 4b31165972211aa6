#include "config_app/guilib.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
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
    set_busy_cursor(false);
    guilib_state() = GuilibState{};
}

void guilib_init(QMainWindow& main_window, CommandHandler on_command) {
    GuilibState& state = guilib_state();
    state.main_window = &main_window;
    state.client = main_window.centralWidget();
    state.on_command = std::move(on_command);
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
    box.setChecked(state != 0);
}

int get_check(const QCheckBox& box) {
    return box.isChecked() ? 1 : 0;
}

QLabel* create_label(int x, int y, int w, int h, const char* format, ...) {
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
    int t = guilib_state().text_height;
    left = x;
    top = y;
    right = x + w;
    bottom = y + h;
    id_ = id;
    label_ = create_label(x, y, w, t + 2, "%s", title);
    list_ = new QListWidget(&parent);
    list_->setGeometry(x, y + t + 6, w, h - (t + 6));
    list_->setProperty("command_id", id);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setFocusPolicy(Qt::StrongFocus);
    list_->setSortingEnabled(false);
    list_->setAccessibleName(local_text(title));
    list_->show();
}

void Alistbox::clear() {
    if (list_) {
        list_->clear();
    }
}

void Alistbox::add_item(const char* text) {
    check_assertion(!list_.isNull(), "SendMessage failure adding list item");
    QByteArray bytes = cut_text(text);
    int before = list_->count();
    auto* item = new QListWidgetItem(local_text(bytes));
    item->setData(Qt::UserRole, bytes);
    list_->addItem(item);
    check_assertion(list_->count() == before + 1, "SendMessage failure adding list item");
}

void Alistbox::delete_item(int index) {
    if (list_ && index >= 0 && index < list_->count()) {
        delete list_->takeItem(index);
    }
}

int Alistbox::selected_index() const {
    if (!list_) {
        return -1;
    }
    QList<QListWidgetItem*> selected = list_->selectedItems();
    return selected.isEmpty() ? -1 : list_->row(selected.front());
}

int Alistbox::selected_text(dsstring& out) const {
    int index = selected_index();
    if (index < 0) {
        out.assign("");
        return -1;
    }
    out.assign(list_->item(index)->data(Qt::UserRole).toByteArray().constData());
    return index;
}

int Alistbox::count() const {
    return list_ ? list_->count() : 0;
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
    state.status_bar = bar;
    return bar;
}

void set_status_text(const char* text) {
    GuilibState& state = guilib_state();
    check_assertion(!state.status_bar.isNull(), "No status bar created");
    state.status_bar->showMessage(local_text(text));
    // Commands run to their end before the event loop paints again: paint now.
    state.status_bar->repaint();
}

void set_busy_cursor(bool on) {
    GuilibState& state = guilib_state();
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

#include "config_app/config_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QMenuBar>
#include <QPushButton>

#include "config_app/about_box.h"
#include "config_app/app_icon.h"
#include "config_app/guilib.h"
#include "config_app/outermost.h"
#include "config_app/qt_message_box.h"
#include "config_app/viewer_window.h"
#include "support/alert.h"
#include "support/config.h"
#include "support/trace.h"

namespace talvo {

WindowPlacement place_main_window(ScreenSize screen) {
    WindowPlacement placement;
    placement.width = std::min(screen.width, kMaxWindowWidth);
    placement.height = std::min(screen.height, kMaxWindowHeight);
    if (screen.width > kMaxWindowWidth) {
        placement.x = std::max((screen.width - placement.width) / 2, 0);
        placement.y = std::max((screen.height - placement.height) / 2, 0);
    } else {
        placement.maximized = true;
    }
    return placement;
}

ConfigWindow::ConfigWindow() {
    setWindowTitle(QString::fromLatin1(kWindowTitle));
    setObjectName(QString::fromLatin1(kWindowClassName));
    setWindowIcon(app_icon());
    // A caption, the system menu, the minimise and maximise boxes; no sizing border (the
    // size is fixed once placed).
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setCentralWidget(new QWidget(this));
    centralWidget()->setAutoFillBackground(true);
    make_menus();
}

ConfigWindow::~ConfigWindow() {
    if (guilib_state().main_window == this) {
        reset_guilib_state();
    }
}

void ConfigWindow::make_menus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    save_action_ = file->addAction(QStringLiteral("&Save Configuration"));
    exit_action_ = file->addAction(QStringLiteral("E&xit"));
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    about_action_ = help->addAction(QStringLiteral("&About ..."));
    // Alt with "?" or "/" opens the About box too.
    about_action_->setShortcuts(
        {QKeySequence(Qt::ALT | Qt::Key_Question), QKeySequence(Qt::ALT | Qt::Key_Slash)});
    about_action_->setShortcutContext(Qt::WindowShortcut);
    addAction(about_action_);
    connect(save_action_, &QAction::triggered, this, [this] { command(kSaveCommand); });
    connect(exit_action_, &QAction::triggered, this, [this] { command(kExitCommand); });
    connect(about_action_, &QAction::triggered, this, [this] { command(kAboutCommand); });
}

void ConfigWindow::start(ScreenSize screen, const OptionValues& options) {
    trace_printf("Screenwd: %d, ht: %d\n", screen.width, screen.height);
    placement_ = place_main_window(screen);
    if (placement_.maximized) {
        showMaximized();
    } else {
        setFixedSize(placement_.width, placement_.height);
        move(placement_.x, placement_.y);
        show();
    }
    guilib_init(*this, [this](int id) { command(id); });
    create_status_bar(kStatusBarId);
    build_panel();
    for (std::size_t k = 0; k < kOptionBoxes.size(); ++k) {
        set_check(*boxes_[k], options.*kOptionBoxes[k].value ? 1 : 0);
    }
    lists_.fill();
}

void ConfigWindow::build_panel() {
    const int t = text_height();
    const int row_height = t + 4;
    const int row_step = (3 * row_height) / 2;
    const int box_width = text_width("Download Templates When Modified");
    for (std::size_t k = 0; k < kOptionBoxes.size(); ++k) {
        boxes_[k] = create_checkbox(20, 8 + static_cast<int>(k) * row_step, box_width, row_height,
                                    kOptionBoxId, kOptionBoxes[k].label);
    }

    const int list_left = box_width + 28;
    const int half = (placement_.width - list_left) / 2;
    const int list_width = half - 16;
    const int list_height = placement_.height - 7 * row_height;
    lists_.records().create(list_left, 8, list_width, list_height, kRecordListId,
                            "Patient Records");
    lists_.printouts().create(list_left + half - 8, 8, list_width, list_height, kPrintoutListId,
                              "Printouts");

    const int button_width = text_width("Delete") + 32;
    const int gap = (list_width - 2 * button_width) / 3;
    const int button_top = 8 + list_height + 4;
    delete_record_ = create_button(list_left + gap, button_top, button_width, row_height,
                                   kDeleteRecordId, "Delete");
    print_ = create_button(list_left + gap + button_width + gap, button_top, button_width,
                           row_height, kPrintId, "Print");
    delete_printout_ =
        create_button(lists_.printouts().left + list_width / 2 - button_width / 2, button_top,
                      button_width, row_height, kDeletePrintoutId, "Delete");

    // Double-clicking a record shows its chart, a printout its text.
    connect(lists_.records().list(), &QListWidget::itemDoubleClicked, this,
            [this] { run_command([this] { lists_.view_selected_chart(); }); });
    connect(lists_.printouts().list(), &QListWidget::itemDoubleClicked, this,
            [this] { run_command([this] { lists_.view_selected_printout(); }); });
}

OptionValues ConfigWindow::read_options() const {
    OptionValues values;
    for (std::size_t k = 0; k < kOptionBoxes.size(); ++k) {
        values.*kOptionBoxes[k].value = get_check(*boxes_[k]) != 0;
    }
    return values;
}

void ConfigWindow::save_options() {
    save_option_values(read_options());
    changed_ = false;
}

void ConfigWindow::command(int id) {
    run_command([this, id] { dispatch(id); });
}

void ConfigWindow::run_command(const std::function<void()>& fn) {
    if (exit_code_) {
        return;
    }
    if (std::optional<int> code = run_outermost(fn)) {
        end_program(*code);
    }
}

void ConfigWindow::dispatch(int id) {
    switch (id) {
        case kOptionBoxId:
            changed_ = true;
            break;
        case kDeleteRecordId:
            lists_.delete_selected_record();
            break;
        case kPrintId:
            lists_.print_selected(read_options());
            break;
        case kDeletePrintoutId:
            lists_.delete_selected_printout();
            break;
        case kSaveCommand:
            save_options();
            alert_text("New configuration saved");
            break;
        case kExitCommand:
            close();
            break;
        case kAboutCommand:
            show_about();
            break;
        default:
            break;
    }
}

void ConfigWindow::show_about() {
    AboutBox box(this);
    box.exec();
}

void ConfigWindow::closeEvent(QCloseEvent* event) {
    if (!exit_code_) {
        std::optional<int> code = run_outermost([this] {
            if (changed_ && alert_yesorno_text("Save Changes to Configuration?")) {
                save_options();
            }
        });
        end_program(code.value_or(kExitOk));
    }
    event->accept();
}

void ConfigWindow::end_program(int code) {
    if (exit_code_) {
        return;
    }
    exit_code_ = code;
    set_busy_cursor(false);
    for (ViewerWindow* viewer : viewers_of(*this)) {
        viewer->close();
    }
    hide();
    if (on_end_) {
        on_end_(code);
    }
}

std::unique_ptr<ConfigWindow> start_talvoconfig(ScreenSize screen, int& exit_code) {
    std::unique_ptr<ConfigWindow> window;
    std::optional<int> code = run_outermost([&] {
        dsstring trace_file;
        config_get_trace_file_name(trace_file);
        if (trace_file.length() > 0) {
            trace_start(trace_file.c_str());
        }
        OptionValues options = load_option_values();
        window = std::make_unique<ConfigWindow>();
        window->start(screen, options);
    });
    if (code) {
        exit_code = *code;
        return nullptr;
    }
    exit_code = kExitOk;
    return window;
}

int run_talvoconfig() {
    install_message_box_ui(make_qt_message_box());
    QApplication::setWindowIcon(app_icon());
    int code = kExitOk;
    std::unique_ptr<ConfigWindow> window =
        start_talvoconfig(ScreenSize{screen_width(), screen_height()}, code);
    if (!window) {
        return code;
    }
    QApplication::setQuitOnLastWindowClosed(false);
    window->set_end_handler([](int end_code) { QCoreApplication::exit(end_code); });
    int loop_code = QApplication::exec();
    return window->exit_code().value_or(loop_code);
}

}  // namespace talvo

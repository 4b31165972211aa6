/*
 * Builds the configuration window, runs its commands and carries the program from start to exit
 * code. Controls and menu actions hand an id to command(), which passes through run_command() to
 * dispatch(), while list actions enter at run_command() directly. run_outermost() wraps that work
 * and yields a code when it is to end the program; that code, or a close of the window, goes to
 * end_program(), which sets exit_code_ once. From then on later commands are ignored. changed_
 * marks settings to be saved and decides whether closing asks about them.
 */
#include "config_app/config_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config_app/about_box.h"
#include "config_app/app_icon.h"
#include "config_app/guilib.h"
#include "config_app/outermost.h"
#include "config_app/qt_message_box.h"
#include "config_app/viewer_window.h"
#include "printing/cups_destination.h"
#include "support/alert.h"
#include "support/config.h"
#include "support/trace.h"

namespace talvo {

// Only the width decides between centring and maximising. A screen 200 pixels wider than
// kMaxWindowWidth gives x = 100; if it is also shorter than kMaxWindowHeight, the height is the
// screen's and y = 0. A screen exactly kMaxWindowWidth wide is maximised.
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
    // A caption, the system menu, the minimise and maximise boxes; the window can be sized
    // down to what holds every control.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setCentralWidget(new QWidget(this));
    centralWidget()->setAutoFillBackground(true);
    make_menus();
}

ConfigWindow::~ConfigWindow() {
    // The kit's state is shared by the process, so it is reset only if it still names this window;
    // another window's registration is left alone.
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
        // The size of the screen also where no window manager maximises it.
        resize(placement_.width, placement_.height);
        showMaximized();
    } else {
        resize(placement_.width, placement_.height);
        move(placement_.x, placement_.y);
        show();
    }
    guilib_init(*this, [this](int id) { command(id); });
    create_status_bar(kStatusBarId);
    // Creates the boxes, lists and printing fields that the lines below fill, so it has to come
    // first.
    build_panel();
    // The same table supplies each box's label, its member in OptionValues and its index in
    // boxes_, so showing and reading the options go by one order.
    for (std::size_t k = 0; k < kOptionBoxes.size(); ++k) {
        set_check(*boxes_[k], options.*kOptionBoxes[k].value ? 1 : 0);
    }
    show_printing_choices(load_printing_choices());
    lists_.fill();
}

void ConfigWindow::build_panel() {
    // The kit makes the controls; layouts then place them, so that the window can take any
    // size down to the one that holds them all.
    const int t = text_height();
    // With a text height of 16 a row is 20 high and a step is 30, so boxes start at 8, 38, 68 and
    // so on; the layout below keeps the same gap of 10.
    const int row_height = t + 4;
    const int row_step = (3 * row_height) / 2;
    const int box_width = text_width("Download Templates When Modified");
    for (std::size_t k = 0; k < kOptionBoxes.size(); ++k) {
        boxes_[k] = create_checkbox(20, 8 + static_cast<int>(k) * row_step, box_width, row_height,
                                    kOptionBoxId, kOptionBoxes[k].label);
        boxes_[k]->setMinimumSize(box_width, row_height);
    }

    const int list_left = box_width + 28;
    // With list_left 240 and a width of 800, half is 280 and each list 264 wide: the first runs
    // from 240 to 504, the second starts at 512. These are starting sizes, which the layouts then
    // replace.
    const int half = (placement_.width - list_left) / 2;
    const int list_width = half - 16;
    const int list_height = placement_.height - 7 * row_height;
    lists_.records().create(list_left, 8, list_width, list_height, kRecordListId,
                            "Patient Records");
    lists_.printouts().create(list_left + half - 8, 8, list_width, list_height, kPrintoutListId,
                              "Printouts");
    lists_.set_up();
    lists_.set_command_runner([this](const std::function<void()>& fn) { run_command(fn); });
    // Read at each call, so the lists get the boxes as they stand then, saved or not.
    lists_.set_options_source([this] { return read_options(); });

    const int button_width = text_width("Delete") + 32;
    const int button_top = 8 + list_height + 4;
    delete_record_ =
        create_button(list_left, button_top, button_width, row_height, kDeleteRecordId, "&Delete");
    print_ = create_button(list_left, button_top, button_width, row_height, kPrintId, "&Print");
    delete_printout_ = create_button(list_left, button_top, button_width, row_height,
                                     kDeletePrintoutId, "De&lete");
    for (QPushButton* button : {delete_record_, print_, delete_printout_}) {
        button->setMinimumSize(button_width, row_height);
        button->setAutoDefault(true);  // Enter presses the focused button
    }

    auto* left = new QVBoxLayout;
    left->setSpacing(row_step - row_height);
    for (QCheckBox* box : boxes_) {
        left->addWidget(box);
    }
    left->addSpacing(row_height);
    left->addWidget(build_printing_choices());
    left->addStretch(1);

    auto* under_records = new QHBoxLayout;
    under_records->addStretch(1);
    under_records->addWidget(delete_record_);
    under_records->addStretch(1);
    under_records->addWidget(print_);
    under_records->addStretch(1);
    auto* under_printouts = new QHBoxLayout;
    under_printouts->addStretch(1);
    under_printouts->addWidget(delete_printout_);
    under_printouts->addStretch(1);

    auto* right = new QGridLayout;
    right->setHorizontalSpacing(16);
    right->setVerticalSpacing(4);
    for (QWidget* area : {lists_.records().area(), lists_.printouts().area()}) {
        area->setMinimumSize(kMinListWidth, kMinListHeight);
    }
    right->addWidget(lists_.records().area(), 0, 0);
    right->addWidget(lists_.printouts().area(), 0, 1);
    right->addLayout(under_records, 1, 0);
    right->addLayout(under_printouts, 1, 1);
    // The lists' row takes the extra height and the button row keeps its own; the stretch given to
    // this grid in columns does the same for the width.
    right->setRowStretch(0, 1);

    auto* columns = new QHBoxLayout(centralWidget());
    columns->setContentsMargins(20, 8, 8, 8);
    columns->setSpacing(8);
    columns->addLayout(left);
    columns->addLayout(right, 1);

    // Tab goes through the boxes, then each list with its filter and its buttons.
    QWidget* order[] = {boxes_[0],
                        boxes_[1],
                        boxes_[2],
                        boxes_[3],
                        boxes_[4],
                        boxes_[5],
                        printer_,
                        pdf_dir_,
                        browse_,
                        paper_,
                        lists_.records().filter(),
                        lists_.records().list(),
                        delete_record_,
                        print_,
                        lists_.printouts().filter(),
                        lists_.printouts().list(),
                        delete_printout_};
    // Each call links one pair, so the chain is made by walking the array: 17 widgets take 16
    // calls, in this order.
    for (std::size_t i = 1; i < std::size(order); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }

    // Enter or a double click on a record shows its chart, on a printout its text.
    connect(lists_.records().list(), &QTreeWidget::itemActivated, this,
            [this] { run_command([this] { lists_.view_selected_chart(); }); });
    connect(lists_.printouts().list(), &QTreeWidget::itemActivated, this,
            [this] { run_command([this] { lists_.view_selected_printout(); }); });

    // While a print runs the window answers, with a busy indicator; one print at a time.
    busy_ = new QProgressBar(statusBar());
    // A range of 0 to 0 makes the bar show movement without a percentage.
    busy_->setRange(0, 0);
    busy_->setMaximumWidth(120);
    busy_->hide();
    statusBar()->addPermanentWidget(busy_);
    lists_.set_print_state_handler([this](bool running) {
        busy_->setVisible(running);
        // Disabling the button for the length of the print is what keeps a second one from being
        // started with it.
        print_->setEnabled(!running);
    });
}

QGroupBox* ConfigWindow::build_printing_choices() {
    auto* group = new QGroupBox(QStringLiteral("Printing"), centralWidget());
    printer_ = new QComboBox(group);
    printer_->setEditable(true);
    // A typed printer name stays in the field and is not added to the list of known printers.
    printer_->setInsertPolicy(QComboBox::NoInsert);
    printer_->lineEdit()->setPlaceholderText(QStringLiteral("the default printer"));
    printer_->setToolTip(QStringLiteral("The CUPS printer that \"Print To Printer\" uses"));
    pdf_dir_ = new QLineEdit(group);
    pdf_dir_->setPlaceholderText(QStringLiteral("none: print on paper"));
    pdf_dir_->setToolTip(
        QStringLiteral("A folder that takes each chart as a PDF file instead of "
                       "the printer"));
    browse_ = new QPushButton(QStringLiteral("Browse..."), group);
    browse_->setAutoDefault(true);
    paper_ = new QComboBox(group);
    paper_->addItems({QStringLiteral("Letter"), QStringLiteral("A4")});

    auto* pdf_row = new QHBoxLayout;
    pdf_row->addWidget(pdf_dir_, 1);
    pdf_row->addWidget(browse_);
    auto* form = new QFormLayout(group);
    auto label = [group](const char* text, QWidget* buddy) {
        auto* made = new QLabel(QString::fromLatin1(text), group);
        made->setBuddy(buddy);  // Alt with the underlined letter goes to the field
        return made;
    };
    form->addRow(label("Prin&ter:", printer_), printer_);
    form->addRow(label("PDF f&older:", pdf_dir_), pdf_row);
    form->addRow(label("Pape&r:", paper_), paper_);

    // Any change is a change to save, as a click in a box is.
    auto changed = [this] { changed_ = true; };
    connect(printer_, &QComboBox::editTextChanged, this, changed);
    connect(pdf_dir_, &QLineEdit::textEdited, this, changed);
    connect(paper_, &QComboBox::activated, this, changed);
    connect(browse_, &QPushButton::clicked, this, [this] {
        QString dir =
            QFileDialog::getExistingDirectory(this, QStringLiteral("PDF folder"), pdf_dir_->text());
        if (!dir.isEmpty()) {
            pdf_dir_->setText(dir);
            // setText() does not emit textEdited, so the change has to be marked here.
            changed_ = true;
        }
    });
    return group;
}

void ConfigWindow::show_printing_choices(const PrintingChoices& settings) {
    // The printers the CUPS server knows, to choose from; any other name may be typed.
    std::vector<std::string> names;
    // If the server gives no names, the list stays empty and the saved name is still shown and can
    // be edited.
    if (cups_destination_names(names)) {
        for (const std::string& name : names) {
            printer_->addItem(QString::fromLocal8Bit(name.c_str()));
        }
    }
    // Set after the items are added, because the first item put into an empty combo box becomes
    // the current one and fills the field.
    printer_->setEditText(QString::fromLocal8Bit(settings.printer_name.c_str()));
    pdf_dir_->setText(QString::fromLocal8Bit(settings.pdf_dir.c_str()));
    // The match ignores case, so "a4" finds A4; a size that is not in the list gives -1 and falls
    // back to index 0, Letter.
    int paper =
        paper_->findText(QString::fromLocal8Bit(settings.paper_size.c_str()), Qt::MatchFixedString);
    paper_->setCurrentIndex(paper < 0 ? 0 : paper);
}

PrintingChoices ConfigWindow::read_printing_choices() const {
    // Spaces around the typed text are dropped, and the local 8-bit encoding mirrors the one used
    // to show the settings.
    return PrintingChoices{printer_->currentText().trimmed().toLocal8Bit().toStdString(),
                           pdf_dir_->text().trimmed().toLocal8Bit().toStdString(),
                           paper_->currentText().toStdString()};
}

OptionValues ConfigWindow::read_options() const {
    OptionValues values;
    for (std::size_t k = 0; k < kOptionBoxes.size(); ++k) {
        values.*kOptionBoxes[k].value = get_check(*boxes_[k]) != 0;
    }
    return values;
}

bool ConfigWindow::save_options() {
    Status saved = save_option_values(read_options(), read_printing_choices());
    if (!saved) {
        // The file stays as it was, and so does the changed flag.
        alert("Configuration not saved: %s", saved.message().c_str());
        return false;
    }
    changed_ = false;
    return true;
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
            if (save_options()) {
                alert_text("New configuration saved");
            }
            break;
        case kExitCommand:
            // close() runs closeEvent() before it returns, so end_program() has already been
            // through when run_command() gets control back.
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
    // Without an exit code this is the first close: the user is asked about unsaved changes and
    // the program is ended. A close that comes later finds the code set and is simply accepted, so
    // nothing is asked twice.
    if (!exit_code_) {
        std::optional<int> code = run_outermost([this] {
            if (changed_ && alert_yesorno_text("Save Changes to Configuration?")) {
                save_options();
            }
        });
        // The question itself may end the program with a code of its own, which then takes
        // precedence over kExitOk.
        end_program(code.value_or(kExitOk));
    }
    event->accept();
}

void ConfigWindow::end_program(int code) {
    if (exit_code_) {
        return;
    }
    // Set before anything else, because waiting, closing viewers and hiding can bring in further
    // events; run_command(), closeEvent() and this method then see the code and do no more work.
    exit_code_ = code;
    // A running print is waited for before the end handler can stop the event loop.
    lists_.wait_for_print();
    set_busy_cursor(false);
    for (ViewerWindow* viewer : viewers_of(*this)) {
        viewer->close();
    }
    // The window is hidden, not destroyed: its exit code is still read after the event loop
    // returns.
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
        // An empty name means no trace; otherwise tracing starts before the options are loaded, so
        // that the loading and the window's start are covered.
        if (trace_file.length() > 0) {
            trace_start(trace_file.c_str());
        }
        OptionValues options = load_option_values();
        window = std::make_unique<ConfigWindow>();
        window->start(screen, options);
    });
    // Startup was ended part way: a window already made is destroyed on return, and the caller has
    // only the code.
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
    // Leaves the end of the loop to the handler below; otherwise Qt would quit by itself when the
    // last visible window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    window->set_end_handler([](int end_code) { QCoreApplication::exit(end_code); });
    int loop_code = QApplication::exec();
    // The loop's own code counts only when it ended without end_program() having run.
    return window->exit_code().value_or(loop_code);
}

}  // namespace talvo

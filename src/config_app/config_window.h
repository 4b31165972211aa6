// The main window of talvoconfig, "TALVO Config": a File menu (save the options, exit) and a
// Help menu (About), on the left the six option check boxes, on the right the record and
// printout lists with their Delete and Print buttons, at the bottom the status bar. The
// window is sized and placed from the screen, and the panel is laid out from the text
// height of its font. Every command runs at the outermost level (config_app/outermost.h):
// a failure that reaches it ends the program with its exit code.
#pragma once

#include <QMainWindow>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "config_app/file_lists.h"
#include "config_app/options.h"

class QAction;
class QCheckBox;
class QCloseEvent;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace talvo {

inline constexpr const char* kWindowTitle = "TALVO Config";
inline constexpr const char* kWindowClassName = "TALVOCONFIG";

// Command and control ids.
inline constexpr int kOptionBoxId = 78;
inline constexpr int kAboutCommand = 104;
inline constexpr int kExitCommand = 105;
inline constexpr int kDeleteRecordId = 81;
inline constexpr int kPrintId = 82;
inline constexpr int kDeletePrintoutId = 83;
inline constexpr int kStatusBarId = 84;
inline constexpr int kSaveCommand = 32771;

// The window opens at most this big.
inline constexpr int kMaxWindowWidth = 1024;
inline constexpr int kMaxWindowHeight = 768;
// Each list keeps at least this much room, whatever the window's size.
inline constexpr int kMinListWidth = 180;
inline constexpr int kMinListHeight = 120;

struct ScreenSize {
    int width = 0;
    int height = 0;
};

// Where the main window goes on a screen: a window of at most 1024 by 768, centred on a
// screen wider than 1024 pixels, else maximised.
struct WindowPlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool maximized = false;
};
WindowPlacement place_main_window(ScreenSize screen);

class ConfigWindow final : public QMainWindow {
  public:
    ConfigWindow();
    ~ConfigWindow() override;

    // Start-up after the options are loaded: sizes and shows the window for the screen,
    // then makes the status bar and the panel, sets the boxes from options and fills the
    // lists. Failures pass through.
    void start(ScreenSize screen, const OptionValues& options);

    // Carries out a command (menu, accelerator or control id) at the outermost level.
    void command(int id);
    // Runs fn as a command at the outermost level; nothing once the program is ending.
    void run_command(const std::function<void()>& fn);

    // The six boxes read into option values.
    OptionValues read_options() const;
    // The printer, PDF folder and paper as the panel shows them.
    PrintingChoices read_printing_choices() const;
    // Writes the six options from the boxes and clears the changed flag; a failure is told
    // (the file and the reason) and false returned, with the file and the flag unchanged.
    bool save_options();
    // Whether a box was clicked since start-up or the last save.
    bool changed() const { return changed_; }

    const WindowPlacement& placement() const { return placement_; }
    QCheckBox* option_box(int k) const { return boxes_.at(static_cast<std::size_t>(k)); }
    FileLists& lists() { return lists_; }
    QPushButton* delete_record_button() const { return delete_record_; }
    QPushButton* print_button() const { return print_; }
    QPushButton* delete_printout_button() const { return delete_printout_; }
    QProgressBar* busy_indicator() const { return busy_; }
    QComboBox* printer_box() const { return printer_; }
    QLineEdit* pdf_dir_box() const { return pdf_dir_; }
    QComboBox* paper_box() const { return paper_; }
    QAction* save_action() const { return save_action_; }
    QAction* exit_action() const { return exit_action_; }
    QAction* about_action() const { return about_action_; }

    // Called once when the program is to end, with its exit code: 0 when the window was
    // closed, else the code of the failure that ended it.
    void set_end_handler(std::function<void(int)> handler) { on_end_ = std::move(handler); }
    std::optional<int> exit_code() const { return exit_code_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void make_menus();
    void build_panel();
    QGroupBox* build_printing_choices();
    void show_printing_choices(const PrintingChoices& settings);
    void dispatch(int id);
    void show_about();
    void end_program(int code);

    WindowPlacement placement_;
    std::array<QCheckBox*, 6> boxes_{};
    FileLists lists_;
    QPushButton* delete_record_ = nullptr;
    QPushButton* print_ = nullptr;
    QPushButton* delete_printout_ = nullptr;
    QProgressBar* busy_ = nullptr;
    QComboBox* printer_ = nullptr;
    QLineEdit* pdf_dir_ = nullptr;
    QPushButton* browse_ = nullptr;
    QComboBox* paper_ = nullptr;
    QAction* save_action_ = nullptr;
    QAction* exit_action_ = nullptr;
    QAction* about_action_ = nullptr;
    bool changed_ = false;
    std::optional<int> exit_code_;
    std::function<void(int)> on_end_;
};

// Start-up: starts the trace log from TraceFileName, loads the options, makes the main
// window and starts it on the screen. On a failure it reports it as the outermost level
// does and gives nullptr with the exit code in exit_code.
std::unique_ptr<ConfigWindow> start_talvoconfig(ScreenSize screen, int& exit_code);

// The program after QApplication is made: installs the Qt message box, starts up on the
// primary screen and runs the event loop. Returns the exit code.
int run_talvoconfig();

}  // namespace talvo

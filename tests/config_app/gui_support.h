// Helpers for the configuration program's tests: the Qt application (offscreen, DejaVu Sans,
// the Fusion style), an install directory with a real voskari.ini, and answering the modal
// box that the next step opens.
#pragma once

#include <QApplication>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "config_app/config_window.h"

namespace talvo::gui_testing {

// The one QApplication of the test process, made on first use.
QApplication& qt_app();

// A base that makes sure of the QApplication before any widget member is made.
struct WithQtApp {
    WithQtApp() { qt_app(); }
};

// Configuration keys and their values.
using Keys = std::map<std::string, std::string>;

// The sample charting template.
const std::string& sample_template();

// An install directory in a temporary directory, named by TALVO_INSTALL_DIR while it lives:
// voskari.ini naming records/, printouts/, archive/, trace.log and the current template
// (a copy of the sample template) inside it, with the given extra keys; the configuration
// store and the kit start afresh.
class InstallDir {
  public:
    explicit InstallDir(const std::map<std::string, std::string>& extra = {});
    ~InstallDir();
    InstallDir(const InstallDir&) = delete;
    InstallDir& operator=(const InstallDir&) = delete;

    std::string path(const std::string& name) const { return temp_.file(name); }
    std::string dir() const { return temp_.path().string() + "/"; }
    std::string records() const { return dir() + "records/"; }
    std::string printouts() const { return dir() + "printouts/"; }
    std::string archive() const { return dir() + "archive/"; }
    std::string ini() const { return dir() + "voskari.ini"; }
    std::string trace() const { return dir() + "trace.log"; }
    std::string current_template() const { return dir() + "current.txt"; }
    // Charts a record with the sample template into records/NAME with talvo chart, from
    // the chart description fixtures/charts/CHART.chart followed by extra lines.
    std::string chart_record(const std::string& chart, const std::string& name,
                             const std::string& extra = "") const;
    // Rewrites voskari.ini with the standard keys and extra (key = value) lines.
    void write_ini(const std::map<std::string, std::string>& extra);

  private:
    testing_support::TempDir temp_;
};

// Starts the program on a screen of the given size (the trace, the options, the window);
// fails the test when start-up fails.
std::unique_ptr<ConfigWindow> start_window(ScreenSize screen = {1024, 768});

// What a modal box showed.
struct SeenBox {
    std::string class_name;
    QString title;
    QString text;
};

// Arms a timer that waits for the next modal widget, records it into seen and runs act on
// it (act closes it, for example by clicking a button). Call before the step that opens it.
void on_next_modal(std::function<void(QWidget&)> act, SeenBox* seen = nullptr);
// act for a dialog: clicks its button with this text, mnemonics ignored ("Yes", "OK").
std::function<void(QWidget&)> click_button(const QString& text);

// The lines of a text file.
std::vector<std::string> file_lines(const std::string& path);

}  // namespace talvo::gui_testing

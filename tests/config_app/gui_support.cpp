/*
 * Gives tests a shared QApplication, a temporary installation to run against and a way to answer
 * modal boxes. InstallDir fills its directory first, then points TALVO_INSTALL_DIR at it and
 * resets the configuration and kit state, so create it before the code that reads the
 * configuration. A modal box holds up the code that opened it, so on_next_modal must be armed
 * beforehand; its timer then fires inside the box's event loop and runs an action such as the one
 * click_button builds.
 */
#include "config_app/gui_support.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QMessageBox>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "config_app/guilib.h"
#include "support/config.h"

namespace talvo::gui_testing {
namespace {

// QApplication keeps a reference to argc and the argv pointer for its whole life, so these cannot
// be locals of the function that makes it.
int g_argc = 1;
char g_arg0[] = "talvo_tests_config_app";
char* g_argv[] = {g_arg0, nullptr};

}  // namespace

QApplication& qt_app() {
    // The pointer is not deleted, so the application is not torn down among the other statics at
    // exit.
    static QApplication* app = [] {
        // Without a display Qt aborts: the tests draw offscreen, on a 1024x768 screen.
        setenv("QT_QPA_PLATFORM", "offscreen:configfile=" TALVO_TEST_SCREEN_FILE, 0);
        // The last argument 0 keeps a value already in the environment. Both variables must be set
        // before the QApplication is constructed, since it loads the platform plugin then.
        setenv("QT_QPA_FONTDIR", "/usr/share/fonts/truetype/dejavu", 0);
        auto* made = new QApplication(g_argc, g_argv);
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        return made;
    }();
    return *app;
}

const std::string& sample_template() {
    static const std::string path = std::string(TALVO_FIXTURES_DIR) + "/er_template.txt";
    return path;
}

InstallDir::InstallDir(const std::map<std::string, std::string>& extra) {
    qt_app();
    std::filesystem::copy_file(sample_template(), current_template());
    std::filesystem::create_directories(records());
    std::filesystem::create_directories(printouts());
    std::filesystem::create_directories(archive());
    write_ini(extra);
    // Set before the resets below, so that state loaded afterwards comes from this directory and
    // not from an earlier test's.
    setenv("TALVO_INSTALL_DIR", dir().c_str(), 1);
    reset_config_state();
    reset_guilib_state();
}

// The body runs before temp_ is destroyed, so the variable is gone before the directory is. It is
// removed, not put back to an earlier value.
InstallDir::~InstallDir() {
    reset_guilib_state();
    unsetenv("TALVO_INSTALL_DIR");
}

void InstallDir::write_ini(const std::map<std::string, std::string>& extra) {
    std::ostringstream text;
    text << "; TALVO configuration\n[VOSKARI]\n";
    std::map<std::string, std::string> keys = {
        {"PatientRecordDir", records()},           {"PrintoutDir", printouts()},
        {"TemplateArchiveDir", archive()},         {"TraceFileName", trace()},
        {"CurrentAppDefFile", current_template()},
    };
    // An extra key replaces the standard one of the same name: {"PrintoutDir", "/x/"} gives a
    // single PrintoutDir line. An empty value writes "KEY=" and does not drop the key.
    for (const auto& [key, value] : extra) {
        keys[key] = value;
    }
    for (const auto& [key, value] : keys) {
        text << key << "=" << value << "\n";
    }
    testing_support::write_file(ini(), text.str());
}

std::string InstallDir::chart_record(const std::string& chart, const std::string& name,
                                     const std::string& extra) const {
    std::string description = path("chart-" + name + ".chart");
    // The "\n" keeps the first extra line from joining a last fixture line that has no newline.
    testing_support::write_file(
        description, testing_support::read_file(std::string(TALVO_FIXTURES_DIR) + "/charts/" +
                                                chart + ".chart") +
                         "\n" + extra);
    std::string record = records() + name;
    testing_support::ToolResult made = testing_support::run_tool(
        TALVO_CLI, {"chart", sample_template(), description, "-o", record});
    // A non-fatal check: after a failed run the description is still removed and the path
    // returned, though the record may not exist.
    EXPECT_EQ(made.status, 0) << made.err;
    std::filesystem::remove(description);
    return record;
}

std::unique_ptr<ConfigWindow> start_window(ScreenSize screen) {
    qt_app();
    // A start value other than 0, so the check below fails if start-up leaves the code unset.
    int code = -100;
    std::unique_ptr<ConfigWindow> window = start_talvoconfig(screen, code);
    EXPECT_EQ(code, 0);
    EXPECT_NE(window, nullptr);
    if (window) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::processEvents();
    }
    return window;
}

void on_next_modal(std::function<void(QWidget&)> act, SeenBox* seen) {
    auto* timer = new QTimer(&qt_app());
    // Shared through a pointer because the lambda's captured copies are const, while the count has
    // to grow from tick to tick.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act, seen] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) {
            // The 501st tick without a visible modal gives up, about 5 seconds at 10 ms a tick.
            if (++*tries > 500) {
                timer->stop();
                timer->deleteLater();
                ADD_FAILURE() << "no modal box appeared";
            }
            return;
        }
        // Stopped before act runs, because act may run an event loop in which another tick would
        // answer a second time. deleteLater is used since the timer is still emitting this signal.
        timer->stop();
        timer->deleteLater();
        if (seen != nullptr) {
            seen->class_name = modal->metaObject()->className();
            seen->title = modal->windowTitle();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                seen->text = box->text();
            }
        }
        act(*modal);
    });
    timer->start(10);
}

std::function<void(QWidget&)> click_button(const QString& text) {
    return [text](QWidget& modal) {
        for (QAbstractButton* button : modal.findChildren<QAbstractButton*>()) {
            // Both sides lose their "&", so "Yes" matches a button labelled "&Yes".
            if (QString(button->text()).remove(QLatin1Char('&')) ==
                QString(text).remove(QLatin1Char('&'))) {
                button->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << text.toStdString();
        // Without a matching button the dialog is rejected, so that its event loop ends and the
        // test fails instead of hanging.
        if (auto* dialog = qobject_cast<QDialog*>(&modal)) {
            dialog->reject();
        }
    };
}

std::vector<std::string> file_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    // A final newline adds no empty line: "a\n\nb\n" gives "a", "" and "b". A file that cannot be
    // opened gives an empty vector.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace talvo::gui_testing

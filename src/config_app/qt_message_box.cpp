/*
 * Shows a notice or question as a modal QMessageBox and turns the button pressed into a
 * MessageBoxAnswer. A request passes through show, which moves the work to the GUI thread, to
 * show_here, which builds a fresh box for each request and waits in exec. No state is kept between
 * boxes.
 */
#include "config_app/qt_message_box.h"

#include <QApplication>
#include <QMessageBox>

#include "config_app/app_icon.h"
#include "config_app/guilib.h"

namespace talvo {
namespace {

class QtMessageBox final : public MessageBoxUi {
  public:
    // A box is shown by the GUI thread, also when a print running elsewhere asks.
    MessageBoxAnswer show(const char* caption, const char* text, MessageBoxStyle style) override {
        MessageBoxAnswer answer = MessageBoxAnswer::ok;
        // The lambda writes to answer and reads the arguments by reference, so this relies on
        // run_on_gui_thread returning after the box is closed.
        run_on_gui_thread([&] { answer = show_here(caption, text, style); });
        return answer;
    }

  private:
    static MessageBoxAnswer show_here(const char* caption, const char* text,
                                      MessageBoxStyle style) {
        QMessageBox box;
        box.setWindowTitle(QString::fromLocal8Bit(caption));
        box.setWindowIcon(app_icon());
        box.setText(QString::fromLocal8Bit(text));
        // Plain text keeps Qt from guessing the format, so a message holding "<b>" shows those
        // characters.
        box.setTextFormat(Qt::PlainText);
        if (is_question(style)) {
            box.setIcon(QMessageBox::Question);
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(style == MessageBoxStyle::yesno_question_no_default
                                     ? QMessageBox::No
                                     : QMessageBox::Yes);
            // Without this, Escape would depend on Qt's own choice of button; here it means No
            // even when Yes is the default.
            box.setEscapeButton(QMessageBox::No);
            return box.exec() == QMessageBox::Yes ? MessageBoxAnswer::yes : MessageBoxAnswer::no;
        }
        box.setIcon(QMessageBox::Warning);
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return MessageBoxAnswer::ok;
    }
};

}  // namespace

std::unique_ptr<MessageBoxUi> make_qt_message_box() {
    return std::make_unique<QtMessageBox>();
}

}  // namespace talvo

#include "config_app/qt_message_box.h"

#include <QApplication>
#include <QMessageBox>

#include "config_app/app_icon.h"

namespace talvo {
namespace {

class QtMessageBox final : public MessageBoxUi {
  public:
    MessageBoxAnswer show(const char* caption, const char* text, MessageBoxStyle style) override {
        QMessageBox box;
        box.setWindowTitle(QString::fromLocal8Bit(caption));
        box.setWindowIcon(app_icon());
        box.setText(QString::fromLocal8Bit(text));
        box.setTextFormat(Qt::PlainText);
        if (style == MessageBoxStyle::yesno_question) {
            box.setIcon(QMessageBox::Question);
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::Yes);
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

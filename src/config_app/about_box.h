// The About box: the program's icon, "TALVO Config Version 1.01" with the build's version
// ("TALVO 1.0") below it, and OK (the default) and Cancel buttons, either of which closes it. Laid
// out in dialog units of its font (a 236 by 96 unit dialog), so it grows with the font.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace talvo {

inline constexpr const char* kAboutText = "TALVO Config Version 1.01";

class AboutBox final : public QDialog {
  public:
    explicit AboutBox(QWidget* parent = nullptr);

    QLabel* icon_label() const { return icon_; }
    QLabel* text_label() const { return text_; }
    QLabel* build_label() const { return build_; }
    QPushButton* ok_button() const { return ok_; }
    QPushButton* cancel_button() const { return cancel_; }

  private:
    QLabel* icon_;
    QLabel* text_;
    QLabel* build_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

}  // namespace talvo

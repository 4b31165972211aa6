/*
 * Builds the dialog once, in the constructor, at fixed positions converted from dialog units to
 * pixels with the metrics of the dialog's own font.
 */
#include "config_app/about_box.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include "base/build_version.h"
#include "config_app/app_icon.h"

namespace talvo {
namespace {

constexpr int kIconSize = 32;

// Dialog units to pixels: a horizontal unit is a quarter of the font's average character
// width, a vertical unit an eighth of its height.
class DialogUnits {
  public:
    explicit DialogUnits(const QFont& font) {
        QFontMetrics metrics(font);
        int alphabet = metrics.horizontalAdvance(
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        // Half the width of an upper and a lower case letter together, rounded: an alphabet of 390
        // pixels gives 390 / 26 = 15, then (15 + 1) / 2 = 8.
        base_x_ = (alphabet / 26 + 1) / 2;
        base_y_ = metrics.height();
    }
    // Multiplying before dividing keeps the fraction until the end: with a base of 7, 30 units are
    // 210 / 4 = 52 pixels.
    int x(int units) const { return units * base_x_ / 4; }
    int y(int units) const { return units * base_y_ / 8; }
    QRect rect(int x0, int y0, int w, int h) const { return {x(x0), y(y0), x(w), y(h)}; }

  private:
    int base_x_ = 0;
    int base_y_ = 0;
};

}  // namespace

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About"));
    setWindowIcon(app_icon());
    setObjectName(QStringLiteral("AboutBox"));
    setModal(true);
    DialogUnits units(font());
    setFixedSize(units.x(236), units.y(96));

    icon_ = new QLabel(this);
    icon_->setPixmap(app_icon_pixmap(kIconSize));
    // Only the position follows the font; the icon keeps its 32 pixels.
    icon_->setGeometry(units.x(14), units.y(9), kIconSize, kIconSize);

    text_ = new QLabel(QString::fromLatin1(kAboutText), this);
    // The width is what remains of 236 units after the left edge at 49 and a right margin of 10,
    // so 177.
    text_->setGeometry(units.rect(49, 10, 236 - 49 - 10, 12));

    // The build's version beside the program's fixed one, on the line below.
    build_ = new QLabel(QStringLiteral("TALVO %1").arg(QString::fromLatin1(build_version())), this);
    build_->setGeometry(units.rect(49, 24, 236 - 49 - 10, 12));

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setGeometry(units.rect(80, 75, 30, 15));
    ok_->setDefault(true);
    ok_->setAutoDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setGeometry(units.rect(135, 75, 35, 15));
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    ok_->setFocus();
}

}  // namespace talvo

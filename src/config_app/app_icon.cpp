/*
 * Renders the SVG resource afresh for each pixmap size, so no size is scaled from another.
 */
#include "config_app/app_icon.h"

#include <QPainter>
#include <QSvgRenderer>

namespace talvo {
namespace {

constexpr const char* kIconResource = ":/talvoconfig/talvoconfig.svg";

}  // namespace

QPixmap app_icon_pixmap(int size) {
    QPixmap pixmap(size, size);
    // A new QPixmap holds undefined pixels, so what the drawing leaves uncovered must be cleared
    // first.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer{QString(kIconResource)};
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

QIcon app_icon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) {
        icon.addPixmap(app_icon_pixmap(size));
    }
    return icon;
}

}  // namespace talvo

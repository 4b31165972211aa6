// The program's icon, drawn from its SVG at every size a window asks for.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace talvo {

// The icon with pixmaps of 16, 24, 32, 48 and 64 pixels.
QIcon app_icon();
// The icon drawn at size by size pixels.
QPixmap app_icon_pixmap(int size);

}  // namespace talvo

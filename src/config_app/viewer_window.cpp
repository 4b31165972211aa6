#include "config_app/viewer_window.h"

#include <QFontDatabase>
#include <QScrollBar>
#include <QVBoxLayout>

#include "config_app/app_icon.h"
#include "config_app/guilib.h"

namespace talvo {
namespace {

constexpr int kViewerColumns = 84;  // a printout line is at most 80 characters
constexpr int kViewerRows = 40;

}  // namespace

ViewerWindow::ViewerWindow(const QString& title, const QByteArray& text, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setWindowIcon(app_icon());
    setObjectName(QStringLiteral("ViewerWindow"));

    view_ = new QPlainTextEdit(this);
    view_->setReadOnly(true);
    view_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setFamilies({QStringLiteral("DejaVu Sans Mono"), fixed.family()});
    fixed.setStyleHint(QFont::Monospace);
    fixed.setPointSize(font().pointSize() > 0 ? font().pointSize() : 9);
    view_->setFont(fixed);
    view_->setPlainText(QString::fromLocal8Bit(text));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);

    QFontMetrics metrics(fixed);
    resize(metrics.horizontalAdvance(QLatin1Char('M')) * kViewerColumns +
               view_->verticalScrollBar()->sizeHint().width() + 8,
           metrics.lineSpacing() * kViewerRows);
}

QList<ViewerWindow*> viewers_of(const QWidget& window) {
    QList<ViewerWindow*> viewers;
    for (QWidget* child : window.findChildren<QWidget*>(QStringLiteral("ViewerWindow"),
                                                        Qt::FindDirectChildrenOnly)) {
        if (auto* viewer = dynamic_cast<ViewerWindow*>(child)) {
            viewers.append(viewer);
        }
    }
    return viewers;
}

ViewerWindow* open_viewer(const QString& title, const QByteArray& text) {
    auto* viewer = new ViewerWindow(title, text, guilib_state().main_window.data());
    viewer->show();
    viewer->raise();
    return viewer;
}

}  // namespace talvo

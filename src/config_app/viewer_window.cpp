/*
 * Builds a window around a read-only text view, with a find box and buttons above it, and can
 * later move that view into a tab beside a PDF view. The constructor lays out the text page;
 * show_pdf rearranges that layout at most once, and set_print_handler decides whether Print is
 * enabled. Viewers are children of the main window, and viewers_of finds them again by the object
 * name the constructor gives them.
 */
#include "config_app/viewer_window.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPdfView>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/windows1252.h"
#include "config_app/app_icon.h"
#include "config_app/guilib.h"

namespace talvo {
namespace {

// The four columns beyond the longest line leave some room at the right edge.
constexpr int kViewerColumns = 84;  // a printout line is at most 80 characters
constexpr int kViewerRows = 40;

}  // namespace

// The Qt::Window flag makes this a top-level window although it has a parent; the parent still
// deletes it when it is destroyed itself.
ViewerWindow::ViewerWindow(const QString& title, const QByteArray& text, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    // Closing deletes the object, so a pointer from open_viewer or viewers_of must not be used
    // after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setWindowIcon(app_icon());
    // viewers_of searches for exactly this name, so the two must change together.
    setObjectName(QStringLiteral("ViewerWindow"));

    view_ = new QPlainTextEdit(this);
    view_->setReadOnly(true);
    view_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setFamilies({QStringLiteral("DejaVu Sans Mono"), fixed.family()});
    fixed.setStyleHint(QFont::Monospace);
    // pointSize is -1 when the font was set in pixels; 9 points then stand in.
    fixed.setPointSize(font().pointSize() > 0 ? font().pointSize() : 9);
    view_->setFont(fixed);
    view_->setPlainText(QString::fromStdString(windows1252_to_utf8(
        std::string_view(text.constData(), static_cast<std::size_t>(text.size())))));

    auto* find_label = new QLabel(QStringLiteral("&Find:"), this);
    find_box_ = new QLineEdit(this);
    find_box_->setClearButtonEnabled(true);
    find_label->setBuddy(find_box_);
    print_ = new QPushButton(QStringLiteral("&Print"), this);
    print_->setEnabled(false);
    // Outside a dialog a push button does not react to Enter unless autoDefault is set; with it,
    // Enter presses the focused button.
    print_->setAutoDefault(true);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setAutoDefault(true);
    // The search goes on from the cursor, so pressing Enter again steps to the next match.
    connect(find_box_, &QLineEdit::returnPressed, this, [this] { find(find_box_->text()); });
    connect(print_, &QPushButton::clicked, this, [this] {
        if (on_print_) {
            on_print_();
        }
    });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    auto* find_key = new QShortcut(QKeySequence::Find, this);
    connect(find_key, &QShortcut::activated, this, [this] {
        find_box_->setFocus();
        find_box_->selectAll();
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    auto* bar = new QHBoxLayout;
    bar->addWidget(find_label);
    bar->addWidget(find_box_, 1);
    bar->addWidget(print_);
    bar->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(bar);
    layout->addWidget(view_, 1);

    QFontMetrics metrics(fixed);
    resize(metrics.horizontalAdvance(QLatin1Char('M')) * kViewerColumns +
               view_->verticalScrollBar()->sizeHint().width() + 16,
           metrics.lineSpacing() * kViewerRows);
}

void ViewerWindow::show_pdf(const QString& path) {
    // A non-null pages_ means that a PDF is already shown, and a second call changes nothing.
    if (pages_ != nullptr || !QFileInfo(path).isFile()) {
        return;
    }
    auto* document = new QPdfDocument(this);
    if (document->load(path) != QPdfDocument::Error::None) {
        // The window owns the document and would free it at closing; deleting it here avoids
        // keeping a failed one until then.
        delete document;
        return;
    }
    pdf_view_ = new QPdfView(this);
    pdf_view_->setDocument(document);
    pdf_view_->setPageMode(QPdfView::PageMode::MultiPage);
    pdf_view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    pages_ = new QTabWidget(this);
    // The cast holds because the constructor installs a QVBoxLayout; another layout type there
    // would break it.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // The text view leaves the layout before the tab widget becomes its new parent, and the tabs
    // then take its place below the bar.
    layout->removeWidget(view_);
    pages_->addTab(view_, QStringLiteral("&Text"));
    pages_->addTab(pdf_view_, QStringLiteral("P&DF"));
    layout->addWidget(pages_, 1);
}

void ViewerWindow::set_print_handler(std::function<void()> handler) {
    on_print_ = std::move(handler);
    print_->setEnabled(static_cast<bool>(on_print_));
}

bool ViewerWindow::find(const QString& text) {
    if (text.isEmpty()) {
        return false;
    }
    if (view_->find(text)) {
        return true;
    }
    // Nothing was found up to the end, so the search starts again from the top. If that fails too,
    // the cursor stays at the top and the earlier selection is gone.
    QTextCursor from_top = view_->textCursor();
    from_top.movePosition(QTextCursor::Start);
    view_->setTextCursor(from_top);
    return view_->find(text);
}

QList<ViewerWindow*> viewers_of(const QWidget& window) {
    QList<ViewerWindow*> viewers;
    for (QWidget* child : window.findChildren<QWidget*>(QStringLiteral("ViewerWindow"),
                                                        Qt::FindDirectChildrenOnly)) {
        // ViewerWindow has no Q_OBJECT macro, so Qt's own type lookup cannot tell it from a plain
        // QWidget; the name narrows the children and dynamic_cast confirms the type.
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

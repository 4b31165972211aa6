// The viewer: a read-only window of the program that shows a printout's text, or a patient
// record's chart, in a fixed-width font, as it would stand in the printout file.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

namespace talvo {

class ViewerWindow final : public QWidget {
  public:
    // A window titled title showing text (8-bit bytes, shown as local 8-bit text). It is a
    // window of its own that closes with the main window and frees itself when closed.
    ViewerWindow(const QString& title, const QByteArray& text, QWidget* parent);

    QPlainTextEdit* text_view() const { return view_; }

  private:
    QPlainTextEdit* view_;
};

// The viewers open over window.
QList<ViewerWindow*> viewers_of(const QWidget& window);

// Opens a viewer over the main window (or none) and returns it.
ViewerWindow* open_viewer(const QString& title, const QByteArray& text);

}  // namespace talvo

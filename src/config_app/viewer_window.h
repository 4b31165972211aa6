// The viewer: a read-only window of the program that shows a printout's text, or a patient
// record's chart, in a fixed-width font, as it would stand in the printout file; with the
// chart's PDF printout as its pages beside the text when there is one. Ctrl+F finds text,
// Print prints the record again (as the list's Print does), Escape closes the window.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>
#include <functional>

class QLineEdit;
class QPushButton;
class QTabWidget;
class QPdfView;

namespace talvo {

class ViewerWindow final : public QWidget {
  public:
    // A window titled title showing text (Windows-1252 bytes, as printouts hold them). It is
    // a window of its own that closes with the main window and frees itself when closed.
    ViewerWindow(const QString& title, const QByteArray& text, QWidget* parent);

    // Adds the PDF file at path as a second page of the window, showing its pages; nothing
    // when there is no such file or it cannot be read.
    void show_pdf(const QString& path);
    // What Print does; without one the button is disabled.
    void set_print_handler(std::function<void()> handler);
    // Selects the next match of text after the cursor (from the top once past the last);
    // false when the text holds none.
    bool find(const QString& text);

    QPlainTextEdit* text_view() const { return view_; }
    QLineEdit* find_box() const { return find_box_; }
    QPushButton* print_button() const { return print_; }
    QPdfView* pdf_view() const { return pdf_view_; }

  private:
    QPlainTextEdit* view_;
    QLineEdit* find_box_;
    QPushButton* print_;
    QTabWidget* pages_ = nullptr;
    QPdfView* pdf_view_ = nullptr;
    std::function<void()> on_print_;
};

// The viewers open over window.
QList<ViewerWindow*> viewers_of(const QWidget& window);

// Opens a viewer over the main window (or none) and returns it.
ViewerWindow* open_viewer(const QString& title, const QByteArray& text);

}  // namespace talvo

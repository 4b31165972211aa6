// The V-buffer: the one buffer of styled lines in which a printout is built before it is
// rendered on the text file and the printer. It holds back headings and group labels
// until text follows them (a block about which the record says nothing leaves no trace),
// joins the texts added between two headings (or inside one group) into one line, lets a
// marked line receive texts after it later, and on close renders the lines on the open
// devices. There is one V-buffer per process (vbuffer()); one printout is built at a time.
//
// Calling order for one printout: open; any of the other operations; close. A failure
// thrown while a printout is being built or rendered ends it: the caller then calls
// abandon (or lets a PrintoutGuard do it), which closes the devices without printing,
// removes the unfinished file and drops every line, so the next open works.
//
// Each operation that takes a printf-style format has a twin that takes a finished text
// and formats it with "%s"; pass outside text (a patient's name) only through the twin.
// A format of 4016 characters or more fails "V-buffer overflow"; a formatted text longer
// than 4015 characters is cut there.
#pragma once

#include <array>
#include <cstdarg>
#include <cstdint>
#include <memory>

#include "base/printf_attr.h"
#include "printout/paged_print_device.h"
#include "printout/text_file_device.h"
#include "printout/vbuffer_line.h"
#include "printout/vbuffer_render.h"
#include "support/dsstring.h"

namespace talvo {

// Bit 0 of the flags of add_heading and open_group: the line takes the body style.
inline constexpr std::int32_t VB_body_style = 1;

// A yes/no answer to be told as a sentence; value non-zero means yes.
struct YesNoItem {
    std::int32_t value = 0;
    dsstring label;
    dsstring comment;  // may be empty
};

class Vbuffer {
  public:
    static constexpr std::size_t kWorkBufferSize = 4016;

    Vbuffer() = default;
    Vbuffer(const Vbuffer&) = delete;
    Vbuffer& operator=(const Vbuffer&) = delete;
    ~Vbuffer();

    // Starts a printout: empties the page title and the texts, opens the text-file device
    // on file_path unless it is empty, then the printer with printer_job unless that is
    // empty (the installed printer, else the real printer device, made on first use).
    // output_name names the job's file on a printer that keeps jobs as files. Fails
    // "Printer already open" / "File already open" while a printout is open.
    // When a device cannot be opened the exception passes through and the printout is
    // abandoned (nothing is left open).
    void open(const char* printer_job, const char* file_path, const char* output_name = "");
    // Flushes the texts, renders the lines on the printer and then on the text file,
    // drops every line (pending headings and labels too) and closes the devices: the file
    // is renamed into place, the printer job ends. A failure abandons the printout.
    void close();
    // Ends a printout that a failure interrupted: aborts the printer job, removes the
    // unfinished file, clears the open switches, drops every line and text. Safe at any
    // time (after a close there is nothing left to drop); throws nothing.
    void abandon() noexcept;

    // The text at the head of every printed page.
    void set_page_title(const char* format, ...) TALVO_PRINTF(2, 3);
    void set_page_title(const dsstring& text);

    // Flushes the texts, then adds a pending heading line (heading style, or body style
    // with VB_body_style). Pending headings reach the lines only when text follows.
    void add_heading(std::int32_t flags, const char* format, ...) TALVO_PRINTF(3, 4);
    void add_heading(std::int32_t flags, const dsstring& text);

    // Opens a group with a pending label line (label style, or body style with
    // VB_body_style); flushes nothing. The label reaches the lines only when text follows
    // before close_group.
    void open_group(std::int32_t flags, const char* format, ...) TALVO_PRINTF(3, 4);
    void open_group(std::int32_t flags, const dsstring& text);
    // Ends the group: drops a label no text followed; the group's text becomes a line
    // followed by a group-end line.
    void close_group();
    // Drops pending headings no text followed, then flushes the texts.
    void discard_headings();
    // discard_headings, then close_group. Called before each block and at the end.
    void end_block();

    // Commits the pending headings and labels, then adds the text to the group's text
    // (inside a group) or the paragraph's, after one blank when that is not empty.
    void add_text(const char* format, ...) TALVO_PRINTF(2, 3);
    void add_text(const dsstring& text);
    // add_text of the answer's sentence: "Label.", "Label - no.", with " (comment)"
    // before the full stop when there is a comment; the first letter upper case.
    void add_yes_no(const YesNoItem& item);

    // Flushes the texts and marks the last line with marker (replacing an earlier mark).
    // Fails "Illegal marker number" for marker <= 0, "No line to mark" without a line.
    void mark_last_line(std::int32_t marker);
    // Puts a new body-style text line (bold as given, 0 or 1) directly after the first
    // line marked with marker, so of several insertions the last comes first. Nothing
    // happens when no line carries the marker. Fails "Illegal marker number" for <= 0.
    void insert_after_marker(std::int32_t marker, std::int32_t bold, const char* format, ...)
        TALVO_PRINTF(4, 5);
    void insert_after_marker(std::int32_t marker, std::int32_t bold, const dsstring& text);

    // The printer device that open uses for a non-empty printer job, in place of the real
    // one; the V-buffer owns it.
    void install_printer(std::unique_ptr<PagedPrintDevice> printer);
    PagedPrintDevice* printer() const { return printer_.get(); }
    TextFileDevice& text_file() { return text_file_; }

    bool printer_open() const { return printer_open_; }
    bool file_open() const { return file_open_; }
    bool group_open() const { return group_open_; }
    // Lines held in the main list (not counting pending headings and labels).
    std::int32_t line_count() const { return lines_.count(); }
    const dsstring& page_title() const { return page_title_; }

  private:
    const char* format_work(const char* format, std::va_list args) TALVO_PRINTF(2, 0);
    void flush_text(dsstring& text);
    void flush_both();
    void commit_pending();
    void drop_all_lines();
    void do_add_heading(std::int32_t flags, const char* text);
    void do_open_group(std::int32_t flags, const char* text);
    void do_add_text(const char* text);

    VbufferLineList lines_;
    VbufferLineList pending_headings_;
    VbufferLineList pending_labels_;
    dsstring paragraph_text_;
    dsstring group_text_;
    bool group_open_ = false;
    dsstring page_title_;
    std::array<char, kWorkBufferSize> work_{};
    bool printer_open_ = false;
    bool file_open_ = false;
    std::unique_ptr<PagedPrintDevice> printer_;
    TextFileDevice text_file_;
    // Reset whenever the printer is opened, so the first line of every printout selects
    // its font and margins.
    PrinterStyle printer_style_;
};

// The process-wide V-buffer.
Vbuffer& vbuffer();
// Abandons any open printout and replaces the V-buffer by a fresh one (no printer device
// installed, text-file device at its start values).
void reset_vbuffer();

// Abandons the V-buffer's printout when it goes out of scope; after a successful close
// there is nothing left to abandon. Put one right after open.
class PrintoutGuard {
  public:
    PrintoutGuard() = default;
    PrintoutGuard(const PrintoutGuard&) = delete;
    PrintoutGuard& operator=(const PrintoutGuard&) = delete;
    ~PrintoutGuard() { vbuffer().abandon(); }
};

}  // namespace talvo

/*
 * Builds a printout as a list of lines and hands that list to the renderings when close runs.
 * Headings and labels wait in two lists of their own while texts gather in a paragraph string or a
 * group string; add_text moves what waits into the main list, and the flushes turn a gathered
 * string into a line there. The printf-style calls share one work buffer, so a formatted text must
 * be stored before the next one is formatted. Failures in open and close go through abandon, which
 * resets the devices and the gathered state together.
 */
#include "printout/vbuffer.h"
#include "platform/crash_point.h"

#include <cstring>

#include "base/bounded_format.h"
#include "printout/printer_device.h"
#include "support/failure.h"

namespace talvo {
namespace {

constexpr const char* kOverflow = "V-buffer overflow";
constexpr const char* kIllegalMarker = "Illegal marker number";

// Made on the first call rather than at program start. The holder is returned by reference so that
// reset_vbuffer can swap the object inside it.
std::unique_ptr<Vbuffer>& vbuffer_holder() {
    static std::unique_ptr<Vbuffer> holder = std::make_unique<Vbuffer>();
    return holder;
}

std::unique_ptr<VbufferLine> make_line(const char* text, std::int32_t kind,
                                       const LineStyle& style) {
    auto line = std::make_unique<VbufferLine>();
    line->text.assign(text);
    line->kind = kind;
    line->set_style(style);
    return line;
}

}  // namespace

Vbuffer& vbuffer() {
    return *vbuffer_holder();
}

// A reference obtained from vbuffer() before this call points to a destroyed object afterwards and
// must be fetched again.
void reset_vbuffer() {
    vbuffer_holder()->abandon();
    vbuffer_holder() = std::make_unique<Vbuffer>();
}

Vbuffer::~Vbuffer() {
    abandon();
}

const char* Vbuffer::format_work(const char* format, std::va_list args) {
    // The check concerns the format string, not the result: a format of 4015 characters passes,
    // one of 4016 fails. The result is bounded separately by the size of work_, and the returned
    // pointer holds good until the next call overwrites the buffer.
    check_assertion(std::strlen(format) < kWorkBufferSize, kOverflow);
    vformat_bounded(work_.data(), work_.size(), format, args);
    return work_.data();
}

void Vbuffer::flush_text(dsstring& text) {
    if (text.length() > 0) {
        lines_.append(make_line(text.c_str(), LINE_text, kBodyStyle));
        text.assign("");
    }
}

// At most one of the two strings holds text: add_text empties the paragraph before it writes into
// a group, and close_group empties the group's text before paragraph text can gather again. The
// order of the two flushes therefore cannot swap lines.
void Vbuffer::flush_both() {
    flush_text(group_text_);
    flush_text(paragraph_text_);
}

// Headings go first so that a label lands below the heading of its block. Popping also empties
// both lists, so a second text under the same heading does not repeat it.
void Vbuffer::commit_pending() {
    while (auto heading = pending_headings_.pop_front()) {
        lines_.append(std::move(heading));
    }
    while (auto label = pending_labels_.pop_front()) {
        lines_.append(std::move(label));
    }
}

void Vbuffer::drop_all_lines() {
    lines_.clear();
    pending_headings_.clear();
    pending_labels_.clear();
    paragraph_text_.assign("");
    group_text_.assign("");
    group_open_ = false;
}

void Vbuffer::install_printer(std::unique_ptr<PagedPrintDevice> printer) {
    // Replacing the device during a job would destroy the printer that the job runs on.
    check_assertion(!printer_open_, "Printer already open");
    printer_ = std::move(printer);
}

void Vbuffer::open(const char* printer_job, const char* file_path, const char* output_name) {
    check_assertion(!printer_open_, "Printer already open");
    check_assertion(!file_open_, "File already open");
    page_title_.assign("");
    try {
        // The file is opened before the printer, and each switch is set after its device has
        // opened. If the printer then fails, abandon finds printer_open_ false, aborts no job, and
        // still discards the file.
        if (file_path != nullptr && file_path[0] != '\0') {
            text_file_.open_file(file_path);
            file_open_ = true;
        }
        if (printer_job != nullptr && printer_job[0] != '\0') {
            if (printer_ == nullptr) {
                printer_ = make_printer_device();
            }
            printer_style_ = PrinterStyle{};
            printer_->set_output_name(output_name != nullptr ? output_name : "");
            printer_->open_printer(printer_job);
            printer_open_ = true;
        }
    } catch (...) {
        abandon();
        throw;
    }
    group_text_.assign("");
    paragraph_text_.assign("");
}

void Vbuffer::close() {
    try {
        // Text still gathering is not in lines_ yet; without this flush the last paragraph would
        // be missing from both renderings.
        flush_both();
        if (printer_open_) {
            render_on_printer(lines_, *printer_, page_title_, printer_style_);
        }
        if (file_open_) {
            render_on_text_file(lines_, text_file_);
        }
        drop_all_lines();
        if (printer_open_) {
            printer_->close_printer();
            // Cleared as soon as the job has ended, so a later failure of close_file makes abandon
            // remove the file without aborting a finished job.
            printer_open_ = false;
            if (file_open_) {
                crash_point("chart printed, its printout not yet written");
            }
        }
        if (file_open_) {
            file_open_ = false;
            text_file_.close_file();
        }
    } catch (...) {
        abandon();
        throw;
    }
}

void Vbuffer::abandon() noexcept {
    if (printer_open_) {
        // Cleared before the abort, so the switch is down even when abort_printer throws; the
        // exception must not leave this noexcept function, which also runs in the destructor.
        printer_open_ = false;
        try {
            printer_->abort_printer();
        } catch (...) {
            // Already handling a failure: this printout is given up either way.
        }
    }
    if (printer_) {
        printer_->drop_pending();
    }
    file_open_ = false;
    text_file_.discard_file();
    text_file_.drop_pending();
    drop_all_lines();
    page_title_.assign("");
}

void Vbuffer::set_page_title(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const char* text = format_work(format, args);
    va_end(args);
    page_title_.assign(text);
}

void Vbuffer::set_page_title(const dsstring& text) {
    set_page_title("%s", text.c_str());
}

void Vbuffer::do_add_heading(std::int32_t flags, const char* text) {
    const LineStyle& style = (flags & VB_body_style) ? kBodyStyle : kHeadingStyle;
    pending_headings_.append(make_line(text, LINE_heading, style));
}

void Vbuffer::add_heading(std::int32_t flags, const char* format, ...) {
    flush_both();
    std::va_list args;
    va_start(args, format);
    const char* text = format_work(format, args);
    va_end(args);
    do_add_heading(flags, text);
}

void Vbuffer::add_heading(std::int32_t flags, const dsstring& text) {
    add_heading(flags, "%s", text.c_str());
}

void Vbuffer::do_open_group(std::int32_t flags, const char* text) {
    const LineStyle& style = (flags & VB_body_style) ? kBodyStyle : kLabelStyle;
    pending_labels_.append(make_line(text, LINE_label, style));
}

void Vbuffer::open_group(std::int32_t flags, const char* format, ...) {
    group_open_ = true;
    std::va_list args;
    va_start(args, format);
    const char* text = format_work(format, args);
    va_end(args);
    do_open_group(flags, text);
}

void Vbuffer::open_group(std::int32_t flags, const dsstring& text) {
    open_group(flags, "%s", text.c_str());
}

void Vbuffer::close_group() {
    group_open_ = false;
    // A label still waiting here had no text after it. A label that had text is already in lines_
    // and is not touched.
    pending_labels_.clear();
    if (group_text_.length() > 0) {
        flush_text(group_text_);
        auto end = std::make_unique<VbufferLine>();
        end->kind = LINE_group_end;
        lines_.append(std::move(end));
    }
}

void Vbuffer::discard_headings() {
    pending_headings_.clear();
    flush_both();
}

void Vbuffer::end_block() {
    // The flush in discard_headings already makes a line of an open group's text, so close_group
    // then finds none and adds no group-end line; it still drops an unused label and closes the
    // group.
    discard_headings();
    close_group();
}

void Vbuffer::do_add_text(const char* text) {
    dsstring& target = group_open_ ? group_text_ : paragraph_text_;
    if (target.length() > 0) {
        target.append(" ");
    }
    target.append(text);
}

void Vbuffer::add_text(const char* format, ...) {
    // Paragraph text from before the group has to become a line before commit_pending adds the
    // label, or it would end up below the label.
    if (group_open_) {
        flush_text(paragraph_text_);
    }
    commit_pending();
    std::va_list args;
    va_start(args, format);
    const char* text = format_work(format, args);
    va_end(args);
    do_add_text(text);
}

void Vbuffer::add_text(const dsstring& text) {
    add_text("%s", text.c_str());
}

void Vbuffer::add_yes_no(const YesNoItem& item) {
    // For label "smoker", value 0 and comment "stopped" the steps give "Smoker - no (stopped)."; a
    // non-zero value leaves out " - no".
    dsstring sentence(item.label);
    if (item.value == 0) {
        sentence.append(" - no");
    }
    if (item.comment.length() > 0) {
        sentence.append(" (");
        sentence.append(item.comment);
        sentence.append(")");
    }
    sentence.capitalize_first();
    sentence.append(".");
    add_text("%s", sentence.c_str());
}

void Vbuffer::mark_last_line(std::int32_t marker) {
    check_assertion(marker > 0, kIllegalMarker);
    // The text added last may still be gathering; flushing makes it the last line, so the mark
    // falls on it and not on the line before.
    flush_both();
    VbufferLine* last = lines_.last();
    check_assertion(last != nullptr, "No line to mark");
    last->marker = marker;
}

void Vbuffer::insert_after_marker(std::int32_t marker, std::int32_t bold, const char* format, ...) {
    check_assertion(marker > 0, kIllegalMarker);
    // Walking the list also moves its current position, which add_after_current relies on. The new
    // line keeps marker 0, so it never becomes the target of a later insertion unless it is marked
    // itself.
    for (VbufferLine* line = lines_.first(); line != nullptr; line = lines_.next()) {
        if (line->marker != marker) {
            continue;
        }
        std::va_list args;
        va_start(args, format);
        const char* text = format_work(format, args);
        va_end(args);
        auto inserted = make_line(text, LINE_text, kBodyStyle);
        inserted->bold = bold;
        lines_.add_after_current(std::move(inserted));
        return;
    }
}

void Vbuffer::insert_after_marker(std::int32_t marker, std::int32_t bold, const dsstring& text) {
    insert_after_marker(marker, bold, "%s", text.c_str());
}

}  // namespace talvo

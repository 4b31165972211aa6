/*
 * Draws a job's text into a PDF held in memory and passes the finished bytes to a JobSink. Callers
 * work in destination pixels from the top left of the printable area; start_doc sets up the cairo
 * scale and offset that turn these into points on the sheet. A job runs from start_doc through its
 * pages to end_doc, or is dropped by abort_doc. The cairo context cr_ is null between jobs, and
 * text_out and end_page then do nothing. Measuring and drawing share the advance widths of the
 * current font, so both give the same width.
 */
#include "printing/pdf_printer_context.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "base/windows1252.h"

namespace talvo {
namespace {

constexpr double kPointsPerInch = 72.0;
// The font a fresh context holds before any is selected.
constexpr const char* kStockFace = "Courier New";
// At 600 dots per inch this is 12 * 600 / 72 = 100 pixels.
constexpr std::int32_t kStockPoints = 12;

// A handle on a font in the cache. It owns nothing, so deleting it leaves the font itself loaded.
class PdfFont : public PrintFont {
  public:
    explicit PdfFont(const FontInstance* instance) : instance_(instance) {}
    const FontInstance* instance() const { return instance_; }

  private:
    const FontInstance* instance_;
};

// cairo calls this with each piece of the PDF as it is produced. The closure is the context's
// pdf_, which must stay in place while the surface exists.
cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

class PdfPrinterContext : public PrinterContext {
  public:
    PdfPrinterContext(const PageGeometry& geometry, std::shared_ptr<PrintFontCache> fonts,
                      std::unique_ptr<JobSink> sink, const FontInstance* stock)
        : geometry_(geometry),
          fonts_(std::move(fonts)),
          sink_(std::move(sink)),
          stock_(stock),
          current_(stock) {}
    // The open surface may still write to pdf_ when destroyed, so it is dropped here, while the
    // members exist.
    ~PdfPrinterContext() override { drop_document(); }

    PageGeometry geometry() const override { return geometry_; }

    std::unique_ptr<PrintFont> create_font(const FontRequest& request) override {
        // A face that cannot be had prints in the stock font rather than not at all; the
        // faces were checked when the context was made.
        const FontInstance* instance = nullptr;
        return std::make_unique<PdfFont>(fonts_->instance(request, instance) ? instance : stock_);
    }
    // Null goes back to the stock font. The cast requires a font made by create_font. Only the
    // cache's instance is kept, so the caller may delete the font object while it is selected.
    void select_font(const PrintFont* font) override {
        current_ = font != nullptr ? static_cast<const PdfFont*>(font)->instance() : stock_;
    }
    TextMetrics text_metrics() override { return current_->metrics; }

    // Stops after n bytes or at the terminating zero, whichever comes first.
    std::int32_t text_extent(const char* text, std::int32_t n) override {
        std::int32_t width = 0;
        for (std::int32_t i = 0; i < n && text[i] != '\0'; ++i) {
            width += advance(text[i]);
        }
        return width;
    }
    // A width equal to max_extent still fits. With advances of 60 and a limit of 150 the sums are
    // 60, 120 and 180, so the answer is 2.
    std::int32_t chars_that_fit(const char* text, std::int32_t n,
                                std::int32_t max_extent) override {
        std::int32_t width = 0;
        std::int32_t count = 0;
        for (; count < n && text[count] != '\0'; ++count) {
            width += advance(text[count]);
            if (width > max_extent) {
                break;
            }
        }
        return count;
    }

    void set_text_align(TextAlign align) override { align_ = align; }

    void text_out(std::int32_t x, std::int32_t y, const char* text) override {
        std::size_t length = std::strlen(text);
        if (cr_ == nullptr || length == 0) {
            return;
        }
        double pen = x;
        if (align_ == TextAlign::center_top) {
            // Halved as a double, so an odd width keeps its half pixel: 101 moves the start left
            // by 50.5.
            pen -= text_extent(text, static_cast<std::int32_t>(length)) / 2.0;
        }
        // y is the top of the line, but cairo places glyphs on the baseline: y 200 with an ascent
        // of 83 draws at 283.
        double baseline = y + current_->metrics.ascent;
        // Members rather than locals, so their memory is reused from one text to the next.
        glyphs_.clear();
        clusters_.clear();
        utf8_.clear();
        for (std::size_t i = 0; i < length; ++i) {
            auto byte = static_cast<unsigned char>(text[i]);
            glyphs_.push_back({current_->glyph[byte], pen, baseline});
            pen += current_->advance[byte];
            std::size_t before = utf8_.size();
            append_utf8(utf8_, windows1252_code_point(byte));
            // Each cluster ties one glyph to its UTF-8 bytes, so that text can be searched and
            // copied in the PDF. The euro sign is one byte in Windows-1252 but three in UTF-8,
            // giving {3, 1}. The byte counts must add up to the length of utf8_.
            clusters_.push_back({static_cast<int>(utf8_.size() - before), 1});
        }
        cairo_set_scaled_font(cr_, current_->scaled);
        cairo_show_text_glyphs(cr_, utf8_.data(), static_cast<int>(utf8_.size()), glyphs_.data(),
                               static_cast<int>(glyphs_.size()), clusters_.data(),
                               static_cast<int>(clusters_.size()), cairo_text_cluster_flags_t{});
    }

    void start_doc(const char* doc_name, const char* output_name) override {
        // A document still open is discarded, not handed over.
        drop_document();
        doc_name_ = doc_name;
        output_name_ = output_name;
        pdf_.clear();
        // Pixels to points: at 600 dots per inch the scale is 0.12, so a sheet 5100 pixels wide
        // becomes 612 points.
        double scale = kPointsPerInch / geometry_.dpi_x;
        surface_ = cairo_pdf_surface_create_for_stream(
            append_to_string, &pdf_, geometry_.physical_width * scale,
            geometry_.physical_height * kPointsPerInch / geometry_.dpi_y);
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, doc_name);
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "TALVO");
        cr_ = cairo_create(surface_);
        cairo_scale(cr_, scale, kPointsPerInch / geometry_.dpi_y);
        // After the scale, so the offset counts in pixels. With an offset of 150, x = 0 lands 18
        // points from the sheet's edge.
        cairo_translate(cr_, geometry_.offset_x, geometry_.offset_y);
        cairo_set_source_rgb(cr_, 0, 0, 0);
    }
    // Nothing to do: cairo has a blank page ready after start_doc and after each cairo_show_page.
    void start_page() override {}
    void end_page() override {
        if (cr_ != nullptr) {
            cairo_show_page(cr_);
        }
    }

    Status end_doc() override {
        if (cr_ == nullptr) {
            return Status::with_reason("", "", "no document was started", EINVAL);
        }
        // Read before the context is destroyed; cairo keeps the first drawing error in it.
        cairo_status_t status = cairo_status(cr_);
        cairo_destroy(cr_);
        cr_ = nullptr;
        // Finishing writes the end of the PDF, so pdf_ is complete only from here. The surface
        // status is asked afterwards to catch errors from that step too.
        cairo_surface_finish(surface_);
        if (status == CAIRO_STATUS_SUCCESS) {
            status = cairo_surface_status(surface_);
        }
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
        // A document with a drawing error never reaches the sink.
        if (status != CAIRO_STATUS_SUCCESS) {
            pdf_.clear();
            return Status::with_reason(
                "", "", std::string("drawing the pages failed: ") + cairo_status_to_string(status),
                EIO);
        }
        Status handed = sink_->hand_over(doc_name_, output_name_, pdf_);
        // Cleared whether or not the sink took it; another try needs a new start_doc.
        pdf_.clear();
        return handed;
    }
    void abort_doc() override { drop_document(); }

  private:
    std::int32_t advance(char c) const { return current_->advance[static_cast<unsigned char>(c)]; }

    // May be called at any time, also twice, since the pointers are set to null. pdf_ is cleared
    // last because destroying the surface can still add bytes to it.
    void drop_document() {
        if (cr_ != nullptr) {
            cairo_destroy(cr_);
            cr_ = nullptr;
        }
        if (surface_ != nullptr) {
            cairo_surface_destroy(surface_);
            surface_ = nullptr;
        }
        pdf_.clear();
    }

    PageGeometry geometry_;
    // Shared ownership keeps the cache alive, and with it the instances that stock_ and current_
    // point to.
    std::shared_ptr<PrintFontCache> fonts_;
    std::unique_ptr<JobSink> sink_;
    const FontInstance* stock_;
    const FontInstance* current_;
    TextAlign align_ = TextAlign::left_top;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    std::string pdf_;
    std::string doc_name_;
    std::string output_name_;
    std::vector<cairo_glyph_t> glyphs_;
    std::vector<cairo_text_cluster_t> clusters_;
    std::string utf8_;
};

}  // namespace

Status make_pdf_printer_context(const PageGeometry& geometry, std::shared_ptr<PrintFontCache> fonts,
                                std::unique_ptr<JobSink> sink,
                                std::unique_ptr<PrinterContext>& out) {
    out.reset();
    // Asked before any font is loaded, so a wrong font setup fails here instead of printing with
    // other widths.
    if (const Status& fonts_wrong = fonts->check(); !fonts_wrong) {
        return fonts_wrong;
    }
    FontRequest stock;
    // The 0.5 rounds to the nearest pixel: 12 * 600 / 72 + 0.5 is 100.5, cut to 100 and stored as
    // -100. The cache uses the size without its sign.
    stock.height = -static_cast<std::int32_t>(kStockPoints * geometry.dpi_x / kPointsPerInch + 0.5);
    stock.face = kStockFace;
    const FontInstance* instance = nullptr;
    if (Status loaded = fonts->instance(stock, instance); !loaded) {
        return loaded;
    }
    // instance stays valid after the move: it points into the cache, which the new context now
    // holds.
    out =
        std::make_unique<PdfPrinterContext>(geometry, std::move(fonts), std::move(sink), instance);
    return Status::ok();
}

}  // namespace talvo

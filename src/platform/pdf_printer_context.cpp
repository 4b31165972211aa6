/*
 * Draws text pages into an in-memory PDF with cairo and hands the bytes to a sink when the
 * document ends. A shared cache loads each face through FreeType and measures it in whole pixels,
 * and measuring and drawing use the same advances, so a computed width matches the drawn text. The
 * factory checks the fonts and loads the stock font first, which gives a context a usable font
 * from the start. Between start_doc and end_doc the cairo surface streams into the context's
 * buffer; outside that span drawing calls do nothing.
 */
#include "platform/pdf_printer_context.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/print_fonts.h"

namespace talvo {
namespace {

constexpr double kPointsPerInch = 72.0;
constexpr std::int32_t kBoldWeight = 600;  // this weight and above is bold
// The font a fresh context holds before any is selected.
constexpr const char* kStockFace = "Courier New";
constexpr std::int32_t kStockPoints = 12;

// The bytes of a text are taken as Windows-1252, the ANSI code page of the printouts.
constexpr std::array<std::uint16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Only 0x80 to 0x9F need the table; other bytes equal their code point, as 0xE9 stays 0xE9.
std::uint32_t code_point(unsigned char byte) {
    return (byte >= 0x80 && byte < 0xA0) ? kCp1252High[byte - 0x80] : byte;
}

// Three bytes are enough because code_point yields nothing above 0xFFFF. For example 0xE9 becomes
// C3 A9, and 0x20AC becomes E2 82 AC.
void append_utf8(std::uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Scales font design units to pixels: 1229 units at em 100 in a face of 2048 units per em give
// 60.01, so 60.
std::int32_t round_units(long units, double em, long units_per_em) {
    return static_cast<std::int32_t>(
        std::lround(static_cast<double>(units) * em / static_cast<double>(units_per_em)));
}

}  // namespace

// One face at one size: its cairo font, its metrics and the width of every byte.
struct FontInstance {
    // Owned by the cache, which destroys it. This struct has no destructor, so copying it into the
    // map neither adds nor drops a reference.
    cairo_scaled_font_t* scaled = nullptr;
    TextMetrics metrics;
    std::array<std::int32_t, 256> advance{};
    // Glyph indexes by Windows-1252 byte, so that drawing needs no further lookup in the face.
    std::array<unsigned long, 256> glyph{};
};

// Holds the cairo faces and the measured sizes made from them. Contexts and fonts keep plain
// pointers to its entries; these stay valid while the cache lives, because std::map does not move
// its nodes and no entry is erased before the destructor. Copying is disabled, since two copies
// would release the same cairo objects twice.
class PrintFontCache {
  public:
    PrintFontCache() = default;
    PrintFontCache(const PrintFontCache&) = delete;
    PrintFontCache& operator=(const PrintFontCache&) = delete;
    ~PrintFontCache() {
        // This drops only the cache's own references; cairo frees each object when its last
        // reference goes.
        for (auto& entry : instances_) {
            cairo_scaled_font_destroy(entry.second.scaled);
        }
        for (auto& entry : faces_) {
            cairo_font_face_destroy(entry.second);
        }
    }

    // Empty when the printer fonts resolve to their metric-compatible faces.
    const std::string& check() {
        // A failure is remembered as well, so fonts installed later are not noticed by this cache.
        if (!checked_) {
            check_reason_ = check_print_fonts();
            checked_ = true;
        }
        return check_reason_;
    }

    // The face and size that request asks for; null when fontconfig has no face at all.
    const FontInstance* instance(const FontRequest& request) {
        bool bold = request.weight >= kBoldWeight;
        // The sign of the height is ignored here, and a height of 0 becomes 1 pixel, because a
        // font matrix of scale 0 cannot be inverted.
        double em = std::abs(request.height) > 0 ? std::abs(request.height) : 1;
        // The weight enters only as bold or not, so 600 and 700 share an entry. The signed height
        // is part of the key, so -100 and 100 are measured separately although their em is the
        // same.
        auto key = std::make_tuple(request.face, bold, request.height);
        auto found = instances_.find(key);
        if (found != instances_.end()) {
            return &found->second;
        }
        cairo_font_face_t* face = font_face(request.face, bold);
        // Failures are not stored, so the next request for this font tries again.
        if (face == nullptr) {
            return nullptr;
        }
        FontInstance made;
        if (!measure(face, em, made)) {
            return nullptr;
        }
        return &instances_.emplace(key, made).first->second;
    }

  private:
    cairo_font_face_t* font_face(const std::string& family, bool bold) {
        auto key = std::make_pair(family, bold);
        auto found = faces_.find(key);
        if (found != faces_.end()) {
            return found->second;
        }
        ResolvedFace resolved;
        FT_Library library = freetype();
        FT_Face ft = nullptr;
        // The order matters: the file and index passed to FT_New_Face are filled in by
        // resolve_print_face, and the library must exist before it is used.
        if (!resolve_print_face(family, bold, &resolved) || library == nullptr ||
            FT_New_Face(library, resolved.file.c_str(), resolved.index, &ft) != 0) {
            return nullptr;
        }
        cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ft, 0);
        // cairo may keep the face in its caches after the last destroy: the FreeType face
        // goes with the cairo face.
        static const cairo_user_data_key_t kFaceKey{};
        // Once the user data is attached, cairo calls done_face when the cairo face is destroyed.
        // If attaching fails, that callback will not run, so the FreeType face is released by hand
        // below.
        if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS ||
            cairo_font_face_set_user_data(face, &kFaceKey, ft, done_face) != CAIRO_STATUS_SUCCESS) {
            cairo_font_face_destroy(face);
            FT_Done_Face(ft);
            return nullptr;
        }
        faces_.emplace(key, face);
        return face;
    }

    static void done_face(void* face) { FT_Done_Face(static_cast<FT_Face>(face)); }

    // The FreeType library of every printer face. It lives as long as the process, since
    // cairo may hold faces of it in its caches until the end.
    static FT_Library freetype() {
        // Initialised on the first call only. A failed start is kept as null, and then no face can
        // be loaded for the rest of the process.
        static FT_Library library = [] {
            FT_Library made = nullptr;
            return FT_Init_FreeType(&made) == 0 ? made : nullptr;
        }();
        return library;
    }

    // Makes the scaled font (em pixels high, drawn on a page scaled from 600 dpi to
    // points) and reads its metrics and advance widths, unhinted, rounded to pixels.
    static bool measure(cairo_font_face_t* face, double em, FontInstance& out) {
        cairo_matrix_t font_matrix;
        cairo_matrix_init_scale(&font_matrix, em, em);
        cairo_matrix_t ctm;
        cairo_matrix_init_identity(&ctm);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_scaled_font_t* scaled = cairo_scaled_font_create(face, &font_matrix, &ctm, options);
        cairo_font_options_destroy(options);
        // cairo reports a failure through an object in an error state, not through null, so the
        // status has to be asked.
        if (cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS) {
            cairo_scaled_font_destroy(scaled);
            return false;
        }
        FT_Face ft = cairo_ft_scaled_font_lock_face(scaled);
        if (ft == nullptr || ft->units_per_EM == 0) {
            // A successful lock must be paired with an unlock before the scaled font is destroyed;
            // a null result means that nothing was locked.
            if (ft != nullptr) {
                cairo_ft_scaled_font_unlock_face(scaled);
            }
            cairo_scaled_font_destroy(scaled);
            return false;
        }
        long upem = ft->units_per_EM;
        out.metrics.ascent = round_units(ft->ascender, em, upem);
        // FreeType gives the descender as a negative number below the baseline; descent is kept
        // positive.
        out.metrics.descent = round_units(-ft->descender, em, upem);
        // The sum of the rounded parts, so height equals ascent plus descent exactly, which
        // rounding the total separately would not ensure.
        out.metrics.height = out.metrics.ascent + out.metrics.descent;
        // The line gap is what the line height has beyond ascent and descent: 2355 - (1825 + 443)
        // = 87 units, or 4 pixels at em 100 with 2048 units per em. A negative gap counts as 0.
        long gap = ft->height - (ft->ascender - ft->descender);
        out.metrics.external_leading = gap > 0 ? round_units(gap, em, upem) : 0;
        for (int byte = 0; byte < 256; ++byte) {
            // A character the face lacks gets index 0, its missing-glyph shape, and is measured
            // and drawn as that.
            FT_UInt index = FT_Get_Char_Index(ft, code_point(static_cast<unsigned char>(byte)));
            FT_Fixed advance = 0;
            // FT_LOAD_NO_SCALE leaves the advance in design units, as round_units expects. A glyph
            // that fails to load keeps an advance of 0.
            if (FT_Load_Glyph(ft, index, FT_LOAD_NO_SCALE) == 0) {
                advance = ft->glyph->metrics.horiAdvance;
            }
            out.glyph[static_cast<std::size_t>(byte)] = index;
            out.advance[static_cast<std::size_t>(byte)] = round_units(advance, em, upem);
        }
        cairo_ft_scaled_font_unlock_face(scaled);
        out.scaled = scaled;
        return true;
    }

    bool checked_ = false;
    std::string check_reason_;
    std::map<std::pair<std::string, bool>, cairo_font_face_t*> faces_;
    std::map<std::tuple<std::string, bool, std::int32_t>, FontInstance> instances_;
};

std::shared_ptr<PrintFontCache> make_print_font_cache() {
    return std::make_shared<PrintFontCache>();
}

const std::string& print_font_problem(PrintFontCache& fonts) {
    return fonts.check();
}

namespace {

// A handle to a cache entry that it does not own; destroying it leaves the measured font in the
// cache for the next request.
class PdfFont : public PrintFont {
  public:
    explicit PdfFont(const FontInstance* instance) : instance_(instance) {}
    const FontInstance* instance() const { return instance_; }

  private:
    const FontInstance* instance_;
};

// The stream callback of the PDF surface. cairo may call it while drawing, finishing or destroying
// the surface, so the string must outlive the surface.
cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// One job at a time on one geometry. cr_ and surface_ are both set from start_doc until end_doc or
// drop_document, and both null otherwise. The shared pointer to the cache keeps the entries behind
// stock_ and current_ alive.
class PdfPrinterContext : public PrinterContext {
  public:
    PdfPrinterContext(const PageGeometry& geometry, std::shared_ptr<PrintFontCache> fonts,
                      std::unique_ptr<JobSink> sink, const FontInstance* stock)
        : geometry_(geometry),
          fonts_(std::move(fonts)),
          sink_(std::move(sink)),
          stock_(stock),
          current_(stock) {}
    // Runs before the members are destroyed, so pdf_ still exists when cairo writes its last
    // bytes.
    ~PdfPrinterContext() override { drop_document(); }

    PageGeometry geometry() const override { return geometry_; }

    std::unique_ptr<PrintFont> create_font(const FontRequest& request) override {
        const FontInstance* instance = fonts_->instance(request);
        // A font that cannot be loaded is replaced by the stock font, which keeps the promise that
        // the result is not null.
        return std::make_unique<PdfFont>(instance != nullptr ? instance : stock_);
    }
    void select_font(const PrintFont* font) override {
        // The cast relies on the font coming from this kind of context.
        current_ = font != nullptr ? static_cast<const PdfFont*>(font)->instance() : stock_;
    }
    TextMetrics text_metrics() override { return current_->metrics; }

    // Adds whole-pixel advances without kerning, the same steps text_out makes, and stops at n or
    // at the terminating zero, whichever comes first.
    std::int32_t text_extent(const char* text, std::int32_t n) override {
        std::int32_t width = 0;
        for (std::int32_t i = 0; i < n && text[i] != '\0'; ++i) {
            width += advance(text[i]);
        }
        return width;
    }
    std::int32_t chars_that_fit(const char* text, std::int32_t n,
                                std::int32_t max_extent) override {
        std::int32_t width = 0;
        std::int32_t count = 0;
        for (; count < n && text[count] != '\0'; ++count) {
            width += advance(text[count]);
            // The character that goes over the limit is not counted: with advances of 60 and a
            // limit of 200, the widths are 60, 120, 180 and 240, so the result is 3.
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
            // Halving as a double keeps the half pixel: a width of 301 centred on x = 1000 starts
            // at 849.5.
            pen -= text_extent(text, static_cast<std::int32_t>(length)) / 2.0;
        }
        // y is the top of the text, while cairo places glyphs on the baseline, one ascent lower.
        double baseline = y + current_->metrics.ascent;
        // The three buffers are members so that their memory is reused from one call to the next.
        glyphs_.clear();
        clusters_.clear();
        utf8_.clear();
        for (std::size_t i = 0; i < length; ++i) {
            auto byte = static_cast<unsigned char>(text[i]);
            glyphs_.push_back({current_->glyph[byte], pen, baseline});
            pen += current_->advance[byte];
            std::size_t before = utf8_.size();
            append_utf8(code_point(byte), utf8_);
            // Each byte forms one cluster of one glyph and its 1 to 3 UTF-8 bytes, which lets the
            // PDF carry the real text behind the glyphs. Together the clusters must cover all of
            // utf8_ and glyphs_, or cairo sets an error.
            clusters_.push_back({static_cast<int>(utf8_.size() - before), 1});
        }
        cairo_set_scaled_font(cr_, current_->scaled);
        cairo_show_text_glyphs(cr_, utf8_.data(), static_cast<int>(utf8_.size()), glyphs_.data(),
                               static_cast<int>(glyphs_.size()), clusters_.data(),
                               static_cast<int>(clusters_.size()), cairo_text_cluster_flags_t{});
    }

    void start_doc(const char* doc_name, const char* output_name) override {
        // A document still open is discarded first, so its late output cannot end up in the new
        // PDF.
        drop_document();
        doc_name_ = doc_name;
        output_name_ = output_name;
        pdf_.clear();
        // Points per device pixel: 72 / 600 = 0.12, so a sheet 5100 pixels wide becomes 612
        // points.
        double scale = kPointsPerInch / geometry_.dpi_x;
        surface_ = cairo_pdf_surface_create_for_stream(
            append_to_string, &pdf_, geometry_.physical_width * scale,
            geometry_.physical_height * kPointsPerInch / geometry_.dpi_y);
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, doc_name);
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "TALVO");
        cr_ = cairo_create(surface_);
        cairo_scale(cr_, scale, kPointsPerInch / geometry_.dpi_y);
        // Translating after scaling makes the offsets count in device pixels. It moves the origin
        // from the paper's corner to that of the printable area.
        cairo_translate(cr_, geometry_.offset_x, geometry_.offset_y);
        cairo_set_source_rgb(cr_, 0, 0, 0);
    }
    void start_page() override {}
    void end_page() override {
        if (cr_ != nullptr) {
            // Finishes the current page and leaves a blank one, so start_page has nothing to
            // prepare.
            cairo_show_page(cr_);
        }
    }

    PrintStatus end_doc() override {
        if (cr_ == nullptr) {
            return PrintStatus{false, "no document was started"};
        }
        // A cairo context keeps its first error, so one look here covers all the drawing calls. It
        // must come before the context is destroyed.
        cairo_status_t status = cairo_status(cr_);
        cairo_destroy(cr_);
        cr_ = nullptr;
        // Writes out the rest of the PDF; before this pdf_ is incomplete. The surface status is
        // read afterwards so that errors from this step count too.
        cairo_surface_finish(surface_);
        if (status == CAIRO_STATUS_SUCCESS) {
            status = cairo_surface_status(surface_);
        }
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
        if (status != CAIRO_STATUS_SUCCESS) {
            pdf_.clear();
            return PrintStatus{
                false, std::string("drawing the pages failed: ") + cairo_status_to_string(status)};
        }
        // Reached only with a complete PDF. The buffer is emptied whatever the sink answers, so a
        // failed job cannot be handed over again without being redrawn.
        PrintStatus handed = sink_->hand_over(doc_name_, output_name_, pdf_);
        pdf_.clear();
        return handed;
    }
    void abort_doc() override { drop_document(); }

  private:
    // The cast matters where char is signed: byte 0xE9 would otherwise be -23 and index outside
    // the array.
    std::int32_t advance(char c) const { return current_->advance[static_cast<unsigned char>(c)]; }

    // Can be called at any time, also twice or with no document open.
    void drop_document() {
        if (cr_ != nullptr) {
            cairo_destroy(cr_);
            cr_ = nullptr;
        }
        if (surface_ != nullptr) {
            cairo_surface_destroy(surface_);
            surface_ = nullptr;
        }
        // Cleared last, because destroying an unfinished surface finishes it and writes to pdf_.
        pdf_.clear();
    }

    PageGeometry geometry_;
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

// reason is written only when the result is null.
std::unique_ptr<PrinterContext> make_pdf_printer_context(const PageGeometry& geometry,
                                                         std::shared_ptr<PrintFontCache> fonts,
                                                         std::unique_ptr<JobSink> sink,
                                                         std::string* reason) {
    const std::string& fonts_wrong = print_font_problem(*fonts);
    if (!fonts_wrong.empty()) {
        *reason = fonts_wrong;
        return nullptr;
    }
    FontRequest stock;
    // Adding 0.5 before truncation rounds to the nearest pixel: 12 points at 600 dpi are 100,
    // requested as -100 to mean the em size.
    stock.height = -static_cast<std::int32_t>(kStockPoints * geometry.dpi_x / kPointsPerInch + 0.5);
    stock.face = kStockFace;
    const FontInstance* instance = fonts->instance(stock);
    if (instance == nullptr) {
        *reason = "the printer fonts cannot be loaded";
        return nullptr;
    }
    // instance stays valid although fonts is moved: only the shared pointer changes hands, not the
    // cache it points to.
    return std::make_unique<PdfPrinterContext>(geometry, std::move(fonts), std::move(sink),
                                               instance);
}

}  // namespace talvo

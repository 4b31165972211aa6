// PrintFontCache: the printer's fonts, shared by the contexts of one print system, so that
// each face and size is loaded and measured once. Not thread-safe: one print system is used
// by one thread at a time.
#pragma once

#include <cairo.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "platform/printing.h"
#include "platform/status.h"

namespace talvo {

// One face at one size: its cairo font, its metrics and the width and glyph of every byte
// (a byte is a Windows-1252 character).
struct FontInstance {
    cairo_scaled_font_t* scaled = nullptr;  // owned by the cache
    TextMetrics metrics;
    std::array<std::int32_t, 256> advance{};
    std::array<unsigned long, 256> glyph{};
};

class PrintFontCache {
  public:
    PrintFontCache() = default;
    PrintFontCache(const PrintFontCache&) = delete;
    PrintFontCache& operator=(const PrintFontCache&) = delete;
    ~PrintFontCache();

    // Whether the printer fonts resolve to their metric-compatible faces (check_print_fonts,
    // asked once per cache).
    const Status& check();

    // The face and size that request asks for (bold from weight 600) in out, which lives as
    // long as the cache; fails when fontconfig has no face for it or it cannot be loaded.
    Status instance(const FontRequest& request, const FontInstance*& out);

  private:
    cairo_font_face_t* font_face(const std::string& family, bool bold);

    bool checked_ = false;
    Status check_;
    std::map<std::pair<std::string, bool>, cairo_font_face_t*> faces_;
    std::map<std::tuple<std::string, bool, std::int32_t>, FontInstance> instances_;
};

}  // namespace talvo

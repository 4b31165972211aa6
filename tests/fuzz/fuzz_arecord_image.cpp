// Fuzzes stored record images: any bytes go to Arecord::image_problem; an image it accepts
// is taken with assign_image and then read, repacked, compacted, copied and changed the way
// the system treats records that arrive from the handheld or from files. Memory errors are
// found by the sanitizers; a broken invariant aborts so that libFuzzer keeps the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "records/arecord.h"
#include "support/failure.h"

namespace {

using talvo::Arecord;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// True when fn returns; false when it fails an assertion, which is an expected outcome.
template <typename Fn>
bool completes(Fn&& fn) {
    try {
        fn();
        return true;
    } catch (const talvo::Anassertion_failure&) {
        return false;
    }
}

bool valid(const Arecord& rec) {
    return Arecord::image_problem(rec.image(), rec.total_size()) == nullptr;
}

std::uint32_t g_sink = 0;

// Reads every slot, bitword, bit, string and raw byte of a valid record.
void read_everything(const Arecord& rec) {
    for (int n = 0; n < rec.num_int16s(); ++n) {
        g_sink += rec.get_int16(n);
        if (n + 1 < rec.num_int16s()) {
            g_sink += static_cast<std::uint32_t>(rec.get_int32(n));
        }
    }
    for (int n = 0; n < rec.num_bitwords(); ++n) {
        g_sink += rec.get_bitword(n);
    }
    for (int n = 0; n < rec.num_bits(); ++n) {
        g_sink += static_cast<std::uint32_t>(rec.get_bit(n));
    }
    std::vector<char> buf;
    for (int n = 0; n < rec.num_strs(); ++n) {
        std::size_t length = rec.get_string_length(n);
        const char* text = rec.get_string(n);
        // A valid image has a terminator at the string's length.
        require(std::strlen(text) <= length);
        buf.assign(length + 1, 'x');
        require(static_cast<std::size_t>(rec.get_chars(n, buf.data(), buf.size())) == length);
        require(buf[length] == '\0' && std::memcmp(buf.data(), text, length) == 0);
    }
    int used = rec.num_strings_used();
    require(used >= 0 && used <= rec.num_strs());
    require(used == 0 || rec.get_string_length(used - 1) != 0);
    for (std::uint32_t offset = 0; offset < rec.rawstore_used(); ++offset) {
        g_sink += *rec.get_raw_pointer(offset);
    }
    rec.dump_strings();  // the trace is off: formats only
}

// Same slots, bits, strings (byte for byte up to their lengths) and raw data.
void require_same_content(const Arecord& a, const Arecord& b) {
    require(a.num_int16s() == b.num_int16s() && a.num_bitwords() == b.num_bitwords() &&
            a.num_strs() == b.num_strs() && a.rawstore_used() == b.rawstore_used());
    for (int n = 0; n < a.num_int16s(); ++n) {
        require(a.get_int16(n) == b.get_int16(n));
    }
    for (int n = 0; n < a.num_bitwords(); ++n) {
        require(a.get_bitword(n) == b.get_bitword(n));
    }
    for (int n = 0; n < a.num_strs(); ++n) {
        std::size_t length = a.get_string_length(n);
        require(length == b.get_string_length(n));
        require(std::memcmp(a.get_string(n), b.get_string(n), length) == 0);
    }
    if (a.rawstore_used() != 0) {
        require(std::memcmp(a.get_raw_pointer(0), b.get_raw_pointer(0), a.rawstore_used()) == 0);
    }
}

// What copy_from promises: every slot, bitword and string (as text) and the raw data.
void require_copied(const Arecord& dest, const Arecord& src) {
    require(valid(dest));
    for (int n = 0; n < src.num_int16s(); ++n) {
        require(dest.get_int16(n) == src.get_int16(n));
    }
    for (int n = 0; n < src.num_bitwords(); ++n) {
        require(dest.get_bitword(n) == src.get_bitword(n));
    }
    for (int n = 0; n < src.num_strs(); ++n) {
        require(std::strcmp(dest.get_string(n), src.get_string(n)) == 0);
    }
    require(dest.rawstore_used() == src.rawstore_used());
    if (src.rawstore_used() != 0) {
        require(std::memcmp(dest.get_raw_pointer(0), src.get_raw_pointer(0), src.rawstore_used()) ==
                0);
    }
}

std::uint32_t round_up4(std::uint32_t value) {
    return (value + 3) / 4 * 4;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    talvo::fuzzing::install_silent_message_box();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto rec = std::make_unique<Arecord>();
    if (Arecord::image_problem(data, size) != nullptr) {
        // Refused, and the record stays as it was.
        std::vector<unsigned char> before(rec->image(), rec->image() + Arecord::kImageSize);
        require(!completes([&] { rec->assign_image(data, size); }));
        require(std::memcmp(before.data(), rec->image(), Arecord::kImageSize) == 0);
        return 0;
    }
    rec->assign_image(data, size);
    require(rec->total_size() <= size && std::memcmp(rec->image(), data, rec->total_size()) == 0);
    read_everything(*rec);

    // Repacking and compacting either refuse without changing anything (overlapping
    // strings) or leave a valid image with the same content.
    auto copy = std::make_unique<Arecord>(*rec);
    if (completes([&] { copy->repack_strings(); })) {
        require(valid(*copy));
        require_same_content(*copy, *rec);
    } else {
        require(std::memcmp(copy->image(), rec->image(), Arecord::kImageSize) == 0);
    }
    if (completes([&] { copy->compact(); })) {
        require(valid(*copy) && copy->strstore_free() == 0);
        require_same_content(*copy, *rec);
        read_everything(*copy);
    }

    // Copies into a default record and into a record of the image's own counts.
    auto dest = std::make_unique<Arecord>();
    if (completes([&] { dest->copy_from(*rec); })) {
        require_copied(*dest, *rec);
    }
    if (completes([&] {
            dest->partition(rec->num_int16s(), rec->num_bits(), rec->num_strs(),
                            round_up4(rec->strstore_size()), round_up4(rec->rawstore_size()));
        }) &&
        completes([&] { dest->copy_from(*rec); })) {
        require_copied(*dest, *rec);
    }

    // Changes strings in place, in new places and from the record's own text, then compacts:
    // whatever the tables held, the result is a valid image.
    auto edit = std::make_unique<Arecord>(*rec);
    int strs = edit->num_strs();
    for (int n = 0; n < strs && n < 4; ++n) {
        completes([&] { edit->set_string(n, "x"); });
        completes([&] { edit->set_string(n, edit->get_string((n + 1) % strs)); });
        completes([&] { edit->set_string(strs - 1 - n, "a longer replacement text"); });
        if (n % 2 == 1) {
            completes([&] { edit->set_string(n, nullptr); });
        }
    }
    if (completes([&] { edit->compact(); })) {
        require(valid(*edit));
        read_everything(*edit);
    }
    return 0;
}

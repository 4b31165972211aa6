#include "templates/cc_records.h"

#include <array>
#include <cstring>

#include "support/dsstring.h"
#include "support/failure.h"
#include "templates/record_layout.h"

namespace talvo {

namespace cc_header {

void partition(Arecord& record) {
    record.partition(kInt16s, kBits, kStrings, kStringStore, 0);
    record.set_layout_version(kHeaderLayoutVersion);
}

void set_num_categories(Arecord& record, std::int32_t count) {
    record.set_int16(kSlotNumCategories, count);
}

std::int32_t num_categories(const Arecord& record) {
    return signed16(record.get_int16(kSlotNumCategories));
}

void set_category_label(Arecord& record, std::int32_t i, const char* label) {
    record.set_string(i - 1, label);
}

const char* category_label(const Arecord& record, std::int32_t i) {
    return record.get_string(i - 1);
}

void set_time_stamp(Arecord& record, std::int32_t time_stamp) {
    record.set_int32(kSlotTimeStamp, time_stamp);
}

std::int32_t time_stamp(const Arecord& record) {
    return record.get_int32(kSlotTimeStamp);
}

}  // namespace cc_header

namespace cc_category {

void partition(Arecord& record) {
    record.partition(kInt16s, kBits, kStrings, kStringStore, 0);
}

void set_num_ccs(Arecord& record, std::int32_t count) {
    record.set_int16(kSlotNumCcs, count);
}

std::int32_t num_ccs(const Arecord& record) {
    return signed16(record.get_int16(kSlotNumCcs));
}

void set_cc_label(Arecord& record, std::int32_t j, const char* label) {
    record.set_string(j - 1, label);
}

const char* cc_label(const Arecord& record, std::int32_t j) {
    return record.get_string(j - 1);
}

}  // namespace cc_category

namespace cc_record {

void partition(Arecord& record) {
    record.partition(0, kBits, 0, 0, 0);
}

void set_field_enabled(Arecord& record, std::int32_t field, bool enabled) {
    record.set_bit(field, enabled ? 1 : 0);
}

bool field_enabled(const Arecord& record, std::int32_t field) {
    return record.get_bit(field) != 0;
}

namespace {

// The record's bit partition as bytes: bit n is mask 1 << (n % 8) of byte n / 8. Chief-complaint
// records set thousands of bits, so they are edited in place rather than bit by bit.
unsigned char* bitwords(Arecord& record) {
    return record.m_data + record.m_bitwords_offset.get();
}

}  // namespace

void enable_all_fields(Arecord& record) {
    if (record.num_bits() <= kLastFieldBit) {
        // Too small a record: bit by bit, so the container reports where it fails.
        for (std::int32_t field = kFirstFieldBit; field <= kLastFieldBit; ++field) {
            record.set_bit(field, 1);
        }
        return;
    }
    unsigned char* bytes = bitwords(record);
    for (std::int32_t field = kFirstFieldBit; field <= kLastFieldBit; ++field) {
        bytes[field / 8] |= static_cast<unsigned char>(1u << (field % 8));
    }
}

void apply_enabled_fields(Arecord& record, const char* digits) {
    std::size_t length = std::strlen(digits);
    check_assertion_void(length < static_cast<std::size_t>(kMaxEnabledFieldsText),
                         "Input Buffer overflow");
    // The value of every character as a digit: its hex value, F for any other character.
    static const std::array<unsigned char, 256> kDigitValue = [] {
        std::array<unsigned char, 256> values{};
        for (unsigned c = 0; c < values.size(); ++c) {
            unsigned value = hex_digit_value(static_cast<unsigned char>(c));
            values[c] = static_cast<unsigned char>(value > 15 ? 15u : value);
        }
        return values;
    }();
    auto digit_value = [](char c) -> unsigned {
        return kDigitValue[static_cast<unsigned char>(c)];
    };
    // Digit k (from 0) covers fields 4k + 1 to 4k + 4; the last digit's highest field:
    std::int32_t last_field = static_cast<std::int32_t>(4 * length);
    if (last_field >= record.num_bits()) {
        // Reaches past the record: bit by bit, so the container reports where it fails.
        std::int32_t field = kFirstFieldBit;
        for (std::size_t k = 0; k < length; ++k) {
            unsigned value = digit_value(digits[k]);
            for (unsigned b = 0; b < 4; ++b) {
                record.set_bit(field++, static_cast<int>((value >> b) & 1u));
            }
        }
        return;
    }
    // The digits' bits in one stream from bit 1 on, a byte stored whenever one is full; bit
    // 0 (no field) and the bits above the last field keep their values. Every byte written
    // lies inside the record, since the last field is below its bit count.
    unsigned char* bytes = bitwords(record);
    std::uint32_t pending = bytes[0] & 1u;
    unsigned pending_bits = kFirstFieldBit;
    std::size_t at = 0;
    std::size_t k = 0;
    // Two digits fill a byte: the pending bits stay as many from pair to pair.
    for (; k + 1 < length; k += 2) {
        pending |= (digit_value(digits[k]) | digit_value(digits[k + 1]) << 4) << pending_bits;
        bytes[at++] = static_cast<unsigned char>(pending);
        pending >>= 8;
    }
    for (; k < length; ++k) {
        pending |= digit_value(digits[k]) << pending_bits;
        pending_bits += 4;
        if (pending_bits >= 8) {
            bytes[at++] = static_cast<unsigned char>(pending);
            pending >>= 8;
            pending_bits -= 8;
        }
    }
    const unsigned kept = ~((1u << pending_bits) - 1u) & 0xFFu;
    bytes[at] = static_cast<unsigned char>((bytes[at] & kept) | pending);
}

}  // namespace cc_record

}  // namespace talvo

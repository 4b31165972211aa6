/*
 * Turns a text list of CIDR ranges into base and prefix pairs and tests addresses against them.
 * Both address families share one 128-bit form, so an IPv4 prefix is moved up by 96 when it is
 * read and back down when it is printed. Parsing refuses a base with bits past its prefix, and the
 * matching relies on that.
 */
#include "hotsync/address_ranges.h"

#include <cstddef>

namespace talvo {
namespace {

// The prefix's digits (1 to 3 of them), at most max; false for anything else.
bool parse_prefix(const std::string& text, int max, int& prefix) {
    // Three digits at most keep the value under 1000, so the sum below cannot overflow. A sign or
    // a blank fails the digit test.
    if (text.empty() || text.size() > 3) {
        return false;
    }
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    if (value > max) {
        return false;
    }
    prefix = value;
    return true;
}

// The bits of byte i of an address that a prefix of bits covers.
std::uint8_t mask_of_byte(int bits, std::size_t i) {
    // With a prefix of 100, byte 12 has 100 - 96 = 4 bits covered and gives 0xf0, byte 11 gives
    // 0xff and byte 13 gives 0.
    int covered = bits - static_cast<int>(i) * 8;
    if (covered >= 8) {
        return 0xff;
    }
    if (covered <= 0) {
        return 0;
    }
    return static_cast<std::uint8_t>(0xff << (8 - covered));
}

bool parse_range(const std::string& word, AddressRange& range, std::string& error) {
    std::size_t slash = word.find('/');
    std::string address_text = word.substr(0, slash);
    if (!parse_ip_address(address_text, range.base)) {
        error = "\"" + word + "\" is not an address range (ADDRESS/BITS)";
        return false;
    }
    // Written as IPv4, the prefix counts the IPv4 bits; in IPv6 notation (a mapped range
    // "::ffff:0:0/96" included) the IPv6 bits.
    const int offset = address_text.find(':') == std::string::npos ? 96 : 0;
    // Stays in force when no slash is given, which makes the range a single address.
    int prefix = 128 - offset;
    if (slash != std::string::npos && !parse_prefix(word.substr(slash + 1), 128 - offset, prefix)) {
        error = "\"" + word + "\": the prefix must be a number from 0 to " +
                std::to_string(128 - offset);
        return false;
    }
    range.prefix = prefix + offset;
    for (std::size_t i = 0; i < range.base.bytes.size(); ++i) {
        if ((range.base.bytes[i] & ~mask_of_byte(range.prefix, i)) != 0) {
            error = "\"" + word + "\" has bits set past its prefix of " + std::to_string(prefix);
            return false;
        }
    }
    return true;
}

}  // namespace

// Collects into a local list, so a failure leaves the caller's ranges untouched.
bool parse_address_ranges(const std::string& text, std::vector<AddressRange>& ranges,
                          std::string& error) {
    std::vector<AddressRange> parsed;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of(", \t", at);
        if (end == std::string::npos) {
            end = text.size();
        }
        // A comma followed by a blank gives an empty word, skipped here.
        if (end > at) {
            AddressRange range;
            if (!parse_range(text.substr(at, end - at), range, error)) {
                return false;
            }
            parsed.push_back(range);
        }
        at = end + 1;
    }
    if (parsed.empty()) {
        error = "no address range";
        return false;
    }
    ranges = std::move(parsed);
    return true;
}

bool in_range(const IpAddress& address, const AddressRange& range) {
    for (std::size_t i = 0; i < address.bytes.size(); ++i) {
        std::uint8_t mask = mask_of_byte(range.prefix, i);
        if ((address.bytes[i] & mask) != range.base.bytes[i]) {
            return false;
        }
    }
    return true;
}

bool in_any_range(const IpAddress& address, const std::vector<AddressRange>& ranges) {
    for (const AddressRange& range : ranges) {
        if (in_range(address, range)) {
            return true;
        }
    }
    return false;
}

std::string format_address_range(const AddressRange& range) {
    // An IPv4 base with 104 prints as /8; a prefix below 96 is printed as it stands, since
    // subtracting would make it negative.
    int prefix = range.base.is_v4() && range.prefix >= 96 ? range.prefix - 96 : range.prefix;
    return format_ip_address(range.base) + "/" + std::to_string(prefix);
}

}  // namespace talvo

// The fields inside a DLP argument, written and read in the handheld's byte order. A
// DlpFieldReader never reads past its argument: a field that is not all there sets failed and
// reads as zero, and the caller reports the argument short once.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/big_endian.h"
#include "link/dlp_requests.h"

namespace talvo {

// Collects the fields of one argument by appending, so the order of the calls is the layout. It
// adds no padding or length of its own; callers write those as fields.
class DlpFieldWriter {
  public:
    void u8(std::uint8_t value) { bytes_.push_back(value); }
    void u16(std::uint16_t value) {
        unsigned char b[2];
        put_be16(b, value);
        bytes_.insert(bytes_.end(), b, b + 2);
    }
    void u32(std::uint32_t value) {
        unsigned char b[4];
        put_be32(b, value);
        bytes_.insert(bytes_.end(), b, b + 4);
    }
    void bytes(std::span<const unsigned char> data) {
        bytes_.insert(bytes_.end(), data.begin(), data.end());
    }
    void text(const std::string& value) {  // without its terminating NUL
        bytes_.insert(bytes_.end(), value.begin(), value.end());
    }
    void c_string(const std::string& value) {
        text(value);
        u8(0);
    }
    // Eight bytes: a two-byte year, five single bytes and a zero that fills the last place.
    // DlpFieldReader::date skips that byte, so the two must change together.
    void date(const DlpDateTime& value) {
        u16(value.year);
        u8(value.month);
        u8(value.day);
        u8(value.hour);
        u8(value.minute);
        u8(value.second);
        u8(0);
    }
    std::size_t size() const { return bytes_.size(); }
    std::vector<unsigned char>& data() { return bytes_; }
    // Callable on an rvalue only, since it moves the bytes out and leaves the writer spent.
    DlpArgument argument(std::uint8_t id = kDlpFirstArgument) && {
        return DlpArgument{id, std::move(bytes_)};
    }

  private:
    std::vector<unsigned char> bytes_;
};

// Walks one argument from front to back. It borrows the bytes, so their owner must outlive the
// reader. A failure is sticky: after u32 fails with three bytes left, u8 returns 0 as well, which
// lets callers read a whole layout and test failed() once.
class DlpFieldReader {
  public:
    explicit DlpFieldReader(std::span<const unsigned char> bytes) : bytes_(bytes) {}

    bool failed() const { return failed_; }
    // Cannot wrap, because position_ moves only over bytes known to be present.
    std::size_t left() const { return bytes_.size() - position_; }

    std::uint8_t u8() { return has(1) ? bytes_[position_++] : 0; }
    std::uint16_t u16() {
        if (!has(2)) {
            return 0;
        }
        std::uint16_t value = get_be16(bytes_.data() + position_);
        position_ += 2;
        return value;
    }
    std::uint32_t u32() {
        if (!has(4)) {
            return 0;
        }
        std::uint32_t value = get_be32(bytes_.data() + position_);
        position_ += 4;
        return value;
    }
    // Skipping past the end counts as a failure too, so a missing pad byte makes the argument
    // short.
    void skip(std::size_t count) {
        if (has(count)) {
            position_ += count;
        }
    }
    std::vector<unsigned char> bytes(std::size_t count) {
        if (!has(count)) {
            return {};
        }
        const unsigned char* start = bytes_.data() + position_;
        position_ += count;
        return std::vector<unsigned char>(start, start + count);
    }
    // Empty when nothing is left, which is no failure.
    std::vector<unsigned char> rest() { return bytes(left()); }
    std::string text(std::size_t count) {
        std::vector<unsigned char> raw = bytes(count);
        return std::string(raw.begin(), raw.end());
    }
    // A NUL-terminated string; one without its NUL fails.
    std::string c_string() {
        // Looks for the NUL before taking anything; the position then moves past it, so a lone NUL
        // gives an empty string and uses one byte.
        for (std::size_t end = position_; end < bytes_.size(); ++end) {
            if (bytes_[end] == 0) {
                std::string value(bytes_.data() + position_, bytes_.data() + end);
                position_ = end + 1;
                return value;
            }
        }
        failed_ = true;
        return {};
    }
    DlpDateTime date() {
        DlpDateTime value;
        value.year = u16();
        value.month = u8();
        value.day = u8();
        value.hour = u8();
        value.minute = u8();
        value.second = u8();
        skip(1);
        return value;
    }

  private:
    // The gate for the fixed-size and counted reads. Comparing count with left() avoids a sum that
    // could overflow, and the position stays put on failure.
    bool has(std::size_t count) {
        if (failed_ || count > left()) {
            failed_ = true;
            return false;
        }
        return true;
    }

    std::span<const unsigned char> bytes_;
    std::size_t position_ = 0;
    bool failed_ = false;
};

}  // namespace talvo

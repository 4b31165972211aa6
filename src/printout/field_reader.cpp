/*
 * Reads a field's values and labels in the order in which the field lists them. Each value read
 * takes the next dbid from the field, offset by the record's bit or string base, so a read left
 * out or made twice shifts all later values of that field.
 */
#include "printout/field_reader.h"

#include "templates/body_locations.h"
#include "templates/field_record.h"

namespace talvo {

// trailing_ is read through field_, so field_ must stay declared before it in the class.
FieldReader::FieldReader(const PrintoutContext& context, const Afieldentry& entry)
    : context_(context),
      entry_(entry),
      field_(*entry.record),
      trailing_(field_record::trailing_label(field_)) {}

std::int32_t FieldReader::next_dbid(std::int32_t base) {
    std::int32_t number = field_record::dbid(field_, value_cursor_, base);
    ++value_cursor_;
    return number;
}

bool FieldReader::read_bit() {
    return context_.record.get_bit(next_dbid(context_.first_field_bit)) != 0;
}

const char* FieldReader::read_string() {
    return context_.record.get_string(next_dbid(context_.first_field_string));
}

bool FieldReader::location_list(dsstring& out) {
    std::int32_t first = next_dbid(context_.first_field_bit);
    bool any = false;
    // The block takes one dbid but spans consecutive bits: location n is bit first + n.
    for (std::int32_t n = 0; n < kNumBodyLocations; ++n) {
        if (context_.record.get_bit(first + n) == 0) {
            continue;
        }
        out.append(any ? ", " : " ");
        out.append(get_bodyloc_label(n));
        any = true;
    }
    return any;
}

const char* FieldReader::take_label() {
    const char* text = field_record::label(field_, label_cursor_);
    ++label_cursor_;
    return text;
}

// The yes/no item and item_filled_ are kept; only the reading starts over.
void FieldReader::rewind() {
    value_cursor_ = 0;
    label_cursor_ = 0;
}

bool FieldReader::fill_yes_no(const char* label, bool yes, bool no) {
    if (!yes && !no) {
        return false;
    }
    // With both bits set, yes wins and the value is 1.
    item_.value = yes ? 1 : 0;
    item_.label.assign(label);
    if (trailing_[0] != '\0') {
        item_.label.append(" ");
        item_.label.append(trailing_);
    }
    item_.comment.assign("");
    item_filled_ = true;
    return true;
}

void FieldReader::add_comment(const char* text) {
    if (text[0] != '\0') {
        item_.comment.append(text);
    }
}

}  // namespace talvo

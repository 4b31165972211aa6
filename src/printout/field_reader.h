// FieldReader: reads one field of the template during its narration. It walks the field's
// values with the value cursor (the next dbid: bits and strings share it, so values come in
// dbid order) and its labels with the label cursor, and holds the yes/no item that the yes/no
// rules fill. Both cursors start at 0 and the item starts empty for every field, so no field
// can say what an earlier field left in the item.
#pragma once

#include <cstdint>

#include "printout/printout_context.h"
#include "printout/vbuffer.h"
#include "records/arecord.h"
#include "support/dsstring.h"
#include "templates/appdefinition.h"

namespace talvo {

class FieldReader {
  public:
    // entry.record must be set (a compiled field).
    FieldReader(const PrintoutContext& context, const Afieldentry& entry);
    FieldReader(const FieldReader&) = delete;
    FieldReader& operator=(const FieldReader&) = delete;

    const Afieldentry& entry() const { return entry_; }
    const Arecord& field() const { return field_; }

    // The record bit first_field_bit + dbid at the value cursor; the cursor moves on.
    bool read_bit();
    // The record string first_field_string + dbid at the value cursor; the cursor moves on.
    // The text lives in the patient record.
    const char* read_string();
    // The location list: reads the 142 record bits of the body-location block whose dbid is
    // at the value cursor (the cursor moves on by one) and appends, for each set bit in
    // order, " " (the first time) or ", " (later) and the location's label. Returns whether
    // any bit was set.
    bool location_list(dsstring& out);
    // The label at the label cursor; the cursor moves on. Label 8 or more of a field (32 or
    // more of a composite) fails as the field record's reader does.
    const char* take_label();
    // The field's trailing label T ("" when none).
    const char* trailing() const { return trailing_; }
    // Sets both cursors back to 0.
    void rewind();

    // Fills the yes/no item: when neither yes nor no is set, leaves it unchanged and returns
    // false (nothing to say). Otherwise its value becomes yes, its label the label followed,
    // when T is not empty, by a blank and T, its comment empty; returns true.
    bool fill_yes_no(const char* label, bool yes, bool no);
    // Appends a non-empty text to the item's comment.
    void add_comment(const char* text);
    void set_comment(const char* text) { item_.comment.assign(text); }
    // Whether fill_yes_no has filled the item during this field's narration.
    bool item_filled() const { return item_filled_; }
    const YesNoItem& item() const { return item_; }

  private:
    std::int32_t next_dbid(std::int32_t base);

    const PrintoutContext& context_;
    const Afieldentry& entry_;
    const Arecord& field_;
    const char* trailing_;
    std::int32_t value_cursor_ = 0;
    std::int32_t label_cursor_ = 0;
    YesNoItem item_;
    bool item_filled_ = false;
};

}  // namespace talvo

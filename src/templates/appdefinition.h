// Anappdefinition: one charting template compiled into the packed records that the handheld
// and the printout use: chief-complaint records, section and subsection records, field records
// and the field header. build() runs the compile passes in their fixed order; each pass reads
// the template file anew from its first line. A compiled template is only read afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string_view>

#include "records/arecord.h"
#include "support/dsstring.h"
#include "support/ptr_list.h"
#include "support/template_line_buffer.h"

namespace talvo {

// Field numbers run from 1 to kMaxFields; entry 0 of the field table is never used.
inline constexpr std::int32_t kMaxFields = 2199;
inline constexpr std::int32_t kFieldTableSize = 2200;

// One compiled field: the packed image of its field record and the three print controls,
// which stay on the desktop and never reach the handheld.
struct Afieldentry {
    // The packed field record, exactly its total_size() bytes, owned by the entry.
    std::unique_ptr<unsigned char[]> image;
    // The same bytes read as a record; null until the field block is complete.
    const Arecord* record = nullptr;
    dsstring printIdTag;               // PRINTCON IDTAG; empty when none
    std::int32_t suppress = 0;         // PRINTCON SUPPRESS
    std::int32_t endLabeledGroup = 0;  // PRINTCON END LABELED GROUP

    // Takes a copy of the record's first total_size() bytes as the image.
    void set_image(const Arecord& packed);
};

// A field id tag (FIELD IDTAG) and the number of the field that registered it.
struct Anidtag {
    dsstring tag;
    std::int32_t fieldNumber = 0;
};

class Anappdefinition {
  public:
    Anappdefinition();
    ~Anappdefinition();
    Anappdefinition(const Anappdefinition&) = delete;
    Anappdefinition& operator=(const Anappdefinition&) = delete;

    // Compiles the template file at path. Throws on the first error: Anexception (code 1,
    // "Failure opening template file") when a pass cannot open the file, Anassertion_failure
    // for any error in the template. A template whose build failed must be discarded.
    void build(const char* path);

    // The time-stamp pass: timeStamp := the first VKTIMESTAMP value of the file, or 0.
    void read_time_stamp(const char* path);

    // The id-tag registry of FIELD IDTAG and DUPLICATE.
    void add_id_tag(const char* tag, std::int32_t fieldNumber);
    // Copies the record of the field registered under tag into fieldRecord, which keeps its
    // own partition.
    void copy_tagged_field(Arecord& fieldRecord, const char* tag);

    // PRINTCON IDTAG / SUPPRESS / END LABELED GROUP; any other keyword does nothing.
    void apply_print_control(Afieldentry& entry, const char* keyword_text, const char* value_text);

    // Hears of every line of the field pass (which reads the whole file) whose keyword is no
    // keyword of the template language: its physical line number and the keyword. The line
    // is still skipped. None by default; a pass without one pays nothing for the check.
    using UnknownKeywordHook = std::function<void(std::int32_t line, std::string_view keyword)>;
    void set_unknown_keyword_hook(UnknownKeywordHook hook) { unknownKeywordHook = std::move(hook); }

    // Physical line number, within the current pass, of the last line read (of the line being
    // read while the reader fails). A diagnostic for failure reports: 0 before the first line.
    std::int32_t line_number() const { return lineNumber; }

    dsstring fileName;
    std::int32_t timeStamp = 0;
    Arecord theCCHeaderRecord;
    PtrList<Arecord, ListOwnership::owning> lstCCCategoryRecords;
    PtrList<Arecord, ListOwnership::owning> lstCCRecords;
    Arecord theAppDefHeaderRecord;
    PtrList<Arecord, ListOwnership::owning> lstAppSectionRecords;
    PtrList<Arecord, ListOwnership::owning> lstAppSubSectionRecords;
    Arecord theFieldHeaderRecord;
    PtrList<Afieldentry, ListOwnership::owning> lstFieldRecords;
    // The entries of lstFieldRecords by field number (1 to kMaxFields).
    std::array<Afieldentry*, kFieldTableSize> arrFieldRecords{};
    PtrList<Anidtag, ListOwnership::owning> lstIdTags;
    std::int32_t infantMaxMonths = 0;
    std::int32_t childMinMonths = 0;
    std::int32_t childMaxMonths = 0;
    std::int32_t adultMinMonths = 0;
    std::int32_t autoGroupId = 101;
    std::int32_t numFields = 0;
    std::int32_t numSections = 0;
    std::int32_t numSubSections = 0;
    std::int32_t numBitsRequired = 0;
    std::int32_t numStringsRequired = 0;

  private:
    friend struct TemplateLineReaderPeer;  // the line reader's tests

    // Reads the next meaningful line into rawLine and splits it into keyword and value (texts
    // inside rawLine, until the next line is read); 1, or 0 at end of file.
    // A non-null file starts reading that file (and restarts the line count); null continues
    // the file of the last non-null call. Blank lines and "//" comment lines are skipped.
    int read_template_line(std::FILE* file);

    // Chief-complaint passes.
    void build_cc_header();
    void build_cc_categories();
    void build_ccs();
    // Section passes.
    void build_appdef_header();
    void build_sections();
    void build_subsections();
    // Field pass.
    void build_fields();
    void build_fieldrec();
    void apply_template_setting();
    void build_field_header();

    // The line scratch of the pass being run.
    TemplateLineBuffer rawLine;
    TemplateLinePart keyword;
    TemplateLinePart value;
    std::FILE* currentFile = nullptr;
    std::int32_t lineNumber = 0;
    UnknownKeywordHook unknownKeywordHook;
    // Set while the field pass reads, when there is a hook.
    bool watchKeywords = false;
    // The field pass's working record.
    std::unique_ptr<Arecord> fieldScratch;
    // How much of fieldScratch's data area the last field block may have changed: all of it
    // until a block ends.
    std::size_t fieldScratchChanged = Arecord::kDataAreaSize;
};

// Reads a number in a template value as atol does (optional sign, decimal digits, stop at the
// first other character; no digits give 0), kept to its low 32 bits.
std::int32_t template_number(const char* text);

}  // namespace talvo

// talvo-handheld list DIR [DATABASE] [--json]: the databases of a handheld directory (name,
// creator, type, record count, size), or one database's records (index, attributes, unique
// id, size; a patient record's name and template time stamp; the template time stamp and
// layout version in record 0 of the chief-complaint database). Texts are shown as UTF-8; on
// the listing, their control bytes are written as \xHH, as the trace writes them, so that a
// record's bytes never reach the terminal as commands.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <vector>

#include "base/terminal_text.h"
#include "base/windows1252.h"
#include "handheld/handheld_directory.h"
#include "handheld/palm_database.h"
#include "records/arecord.h"
#include "records/handheld_databases.h"
#include "records/patient_record.h"
#include "templates/template_databases.h"
#include "tools/handheld/handheld_commands.h"

namespace talvo::tools {
namespace {

using json = nlohmann::ordered_json;

constexpr const char* kSynopsis = "list DIR [DATABASE] [--json]";

int print_help() {
    std::printf(
        "usage: talvo-handheld %s\n\n"
        "Lists the databases of the handheld directory DIR (name, creator, type, records,\n"
        "bytes), or the records of DATABASE (index, attributes, category, unique id, bytes;\n"
        "for patient records the patient's name and template time stamp; for %s\n"
        "the template time stamp and layout version of record 0).\n\n"
        "  --json   print the same as JSON (texts converted from Windows-1252 to UTF-8)\n\n"
        "A file that is not a Palm database is reported and the others are listed; the exit\n"
        "status is then 1.\n",
        kSynopsis, template_database(TemplateDatabaseKind::chief_complaints).name);
    return kExitOk;
}

// Gives one name for each flag that is set, in this fixed order, and ignores the category bits,
// which share the same byte and are listed on their own. A record with the deleted and dirty bits
// set gives "deleted", "dirty"; one with no flag gives an empty list.
std::vector<std::string> attribute_names(std::uint8_t attributes) {
    std::vector<std::string> names;
    if (attributes & kPdbRecDeleted) {
        names.emplace_back("deleted");
    }
    if (attributes & kPdbRecDirty) {
        names.emplace_back("dirty");
    }
    if (attributes & kPdbRecBusy) {
        names.emplace_back("busy");
    }
    if (attributes & kPdbRecPrivate) {
        names.emplace_back("private");
    }
    return names;
}

// The comma goes in front of every name but the first, so "deleted" and "dirty" become
// "deleted,dirty". An empty list gives "-", which keeps the column from being blank.
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ",") + name;
    }
    return text.empty() ? "-" : text;
}

// What the record holds as a record image: the patient's name and template time stamp, or
// (record 0 of the chief-complaint database) the template's time stamp and layout version.
// Only slots the record has are read.
json record_content(const std::string& database, std::size_t index, const PalmRecord& record) {
    // Goes by the name the caller asked for, not by the name in the database's header or by its
    // creator and type.
    const bool patients = database == kPatientDatabaseName;
    const bool template_header =
        database == template_database(TemplateDatabaseKind::chief_complaints).name && index == 0;
    json content = json::object();
    // Records of other databases may hold anything, so they are not taken for record images and
    // get no extra keys.
    if (!patients && !template_header) {
        return content;
    }
    // A null result means the bytes form a record image. This has to come before assign_image,
    // since the bytes are from a file and may be cut short or be something else. The problem
    // becomes part of the entry, so one bad record does not stop the listing.
    if (const char* problem = Arecord::image_problem(record.data.data(), record.data.size())) {
        content["problem"] = std::string("not a record image: ") + problem;
        return content;
    }
    auto rec = std::make_unique<Arecord>();
    rec->assign_image(record.data.data(), record.data.size());
    if (patients) {
        // The slot is an index from 0, so the count must be greater than it. A record with fewer
        // strings just goes without the key.
        if (rec->num_strs() > kPatientNameString) {
            content["patient_name"] = windows1252_to_utf8(patient_name(*rec));
        }
        // The time stamp is a 32-bit value lying across two 16-bit slots, so the slot after the
        // first must exist too.
        if (rec->num_int16s() > kTemplateTimestampSlot + 1) {
            content["template_timestamp"] = template_timestamp(*rec);
        }
    } else {
        // The 32-bit value read at slot 1 takes up slots 1 and 2, which calls for at least three
        // slots.
        if (rec->num_int16s() > 2) {
            // The cast keeps stamps with the top bit set from showing as negative: a stored -1
            // would print as 4294967295.
            content["template_timestamp"] = static_cast<std::uint32_t>(rec->get_int32(1));
        }
        content["layout_version"] = rec->layout_version();
    }
    return content;
}

// A text of the handheld's as the listing shows it.
std::string shown(const std::string& text) {
    return escape_for_terminal(text);
}

// Puts the keys from record_content into one line of text. It is given the whole entry and looks
// only for those keys, so an entry without them gives an empty text. A patient named Ann with
// stamp 5 gives "Ann, template time stamp 5"; the header record gives the stamp and then the
// layout version.
std::string content_text(const json& content) {
    std::string text;
    // Stands alone, because record_content returns at once when it finds a problem and adds no
    // other key.
    if (content.contains("problem")) {
        return content["problem"].get<std::string>();
    }
    if (content.contains("patient_name")) {
        text += content["patient_name"].get<std::string>();
    }
    if (content.contains("template_timestamp")) {
        text += (text.empty() ? "" : ", ") + std::string("template time stamp ") +
                std::to_string(content["template_timestamp"].get<std::uint32_t>());
    }
    if (content.contains("layout_version")) {
        text += ", layout version " + std::to_string(content["layout_version"].get<int>());
    }
    return text;
}

// Reads every database file in full to get its header and record count, gathers the results as
// JSON, and prints that or a table made from it. Both forms therefore show the same figures.
int list_databases(const std::string& dir, bool as_json) {
    HandheldDirectory handheld(dir);
    std::vector<HandheldFile> files;
    if (Status listed = handheld.list_files(files); !listed) {
        return handheld_failure(listed.message());
    }
    int status = kExitOk;
    json databases = json::array();
    for (const HandheldFile& file : files) {
        // A new object for each file, so nothing carries over from the one before.
        PalmDatabase db;
        if (Status read = read_palm_database(file.path, db); !read) {
            // Goes to the error output, so that what --json prints stays one whole JSON value. The
            // status is remembered and returned after the other files have been listed.
            report_error("talvo-handheld: " + read.message());
            status = kExitFailure;
            continue;
        }
        // The bytes are the size of the file, headers included, not the sum of the records. Names
        // and paths are converted because dump() throws on text that is not valid UTF-8.
        databases.push_back({{"name", windows1252_to_utf8(db.name)},
                             {"creator", four_char_text(db.creator)},
                             {"type", four_char_text(db.type)},
                             {"records", db.records.size()},
                             {"bytes", file.size},
                             {"file", windows1252_to_utf8(file.path)}});
    }
    if (as_json) {
        std::printf("%s\n", json{{"directory", windows1252_to_utf8(dir)}, {"databases", databases}}
                                .dump(2)
                                .c_str());
        return status;
    }
    std::printf("%-32s %-7s %-5s %7s %10s\n", "NAME", "CREATOR", "TYPE", "RECORDS", "BYTES");
    // The texts pass through shown() only here; the JSON form keeps them unescaped, as dump() does
    // its own escaping of control characters.
    for (const json& db : databases) {
        std::printf("%-32s %-7s %-5s %7zu %10llu\n", shown(db["name"].get<std::string>()).c_str(),
                    shown(db["creator"].get<std::string>()).c_str(),
                    shown(db["type"].get<std::string>()).c_str(), db["records"].get<std::size_t>(),
                    static_cast<unsigned long long>(db["bytes"].get<std::uint64_t>()));
    }
    return status;
}

// The name is taken by value because the suffix is cut from it. "Notes.pdb" and "Notes" mean the
// same database, while a bare ".pdb" is left whole, as cutting it would leave no name.
int list_records(const std::string& dir, std::string name, bool as_json) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pdb") == 0) {
        name.resize(name.size() - 4);
    }
    // Checked after the suffix is gone and before a path is built from the name, so text that is
    // not a database name never reaches the file system.
    if (!HandheldDirectory::valid_database_name(name)) {
        return handheld_usage_error("list", kSynopsis, "not a database name: " + name);
    }
    const std::string path = HandheldDirectory(dir).database_path(name);
    std::error_code ec;
    // Tested apart from the read so that a mistyped name gets a plain message of its own.
    if (!std::filesystem::exists(path, ec)) {
        return handheld_failure(path + ": no such database");
    }
    PalmDatabase db;
    if (Status read = read_palm_database(path, db); !read) {
        return handheld_failure(read.message());
    }
    json records = json::array();
    for (std::size_t i = 0; i < db.records.size(); ++i) {
        const PalmRecord& record = db.records[i];
        // The keys come out in the order written here, since json is the ordered kind.
        json entry = {{"index", i},
                      {"attributes", attribute_names(record.attributes)},
                      {"category", record.attributes & kPdbRecCategoryMask},
                      {"unique_id", record.unique_id},
                      {"bytes", record.data.size()}};
        // Adds the content keys beside the ones above. The two sets have no key in common, so
        // nothing is overwritten.
        entry.update(record_content(name, i, record));
        records.push_back(entry);
    }
    if (as_json) {
        // Unlike the listing of all databases, this adds the header's attributes, version and
        // modification number, which the table leaves out.
        json out = {{"name", windows1252_to_utf8(db.name)},
                    {"creator", four_char_text(db.creator)},
                    {"type", four_char_text(db.type)},
                    {"attributes", db.attributes},
                    {"version", db.version},
                    {"modification_number", db.modification_number},
                    {"records", records}};
        std::printf("%s\n", out.dump(2).c_str());
        return kExitOk;
    }
    std::printf("%s (creator %s, type %s): %zu records\n",
                shown(windows1252_to_utf8(db.name)).c_str(),
                shown(four_char_text(db.creator)).c_str(), shown(four_char_text(db.type)).c_str(),
                db.records.size());
    std::printf("%5s  %-22s %8s %9s %7s\n", "INDEX", "ATTRIBUTES", "CATEGORY", "UNIQUE ID",
                "BYTES");
    for (const json& entry : records) {
        // Escaped after the parts are joined, so a patient's name and a problem text are both
        // covered.
        std::string content = shown(content_text(entry));
        // A unique id in a Palm database has 24 bits, hence six hex digits: id 1 prints as
        // 0x000001. The two blanks before the content are printed only when there is some, so
        // other lines have no blanks at their end.
        std::printf("%5zu  %-22s %8d  0x%06X %7zu%s%s\n", entry["index"].get<std::size_t>(),
                    joined(entry["attributes"].get<std::vector<std::string>>()).c_str(),
                    entry["category"].get<int>(), entry["unique_id"].get<unsigned>(),
                    entry["bytes"].get<std::size_t>(), content.empty() ? "" : "  ",
                    content.c_str());
    }
    return kExitOk;
}

}  // namespace

int handheld_list(int argc, char** argv) {
    ParsedArgs args = parse_args(argc, argv, {"--json"}, {});
    if (args.version) {
        return print_version("talvo-handheld");
    }
    if (args.help) {
        return print_help();
    }
    if (!args.error.empty()) {
        return handheld_usage_error("list", kSynopsis, args.error);
    }
    if (args.operands.empty() || args.operands.size() > 2) {
        return handheld_usage_error("list", kSynopsis, "expected DIR and at most one DATABASE");
    }
    const std::string& dir = args.operands[0];
    std::error_code ec;
    // Checked once here for both forms, so a wrong DIR is not reported as a missing database.
    if (!std::filesystem::is_directory(dir, ec)) {
        return handheld_failure(dir + ": not a handheld directory");
    }
    bool as_json = args.has("--json");
    // One operand lists the databases, two list the records of the one named.
    return args.operands.size() == 1 ? list_databases(dir, as_json)
                                     : list_records(dir, args.operands[1], as_json);
}

}  // namespace talvo::tools

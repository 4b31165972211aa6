// talvo-handheld chart DIR TEMPLATE CHART: charts a patient record from a chart description,
// as the handheld charting program would, and adds it to the handheld's patient database as
// a new record marked modified, making the database when it is missing.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "handheld/handheld_directory.h"
#include "handheld/palm_database.h"
#include "records/arecord.h"
#include "records/handheld_databases.h"
#include "records/patient_record.h"
#include "tools/common/chart_record.h"
#include "tools/handheld/handheld_commands.h"

namespace talvo::tools {
namespace {

constexpr const char* kSynopsis = "chart DIR TEMPLATE CHART";

int print_help() {
    // The strings from four_char_text are temporaries; they last until printf returns, so their
    // c_str() pointers stay valid for the call.
    std::printf(
        "usage: talvo-handheld %s\n\n"
        "Makes the patient record that the handheld charting program would make from the\n"
        "chart description CHART with the template TEMPLATE (see 'talvo chart --help' for\n"
        "the description's keys), and adds it to DIR/%s.pdb as a new record marked\n"
        "modified. The database is made (creator %s, type %s) when it is missing.\n"
        "An error in the description prints CHART:LINE: MESSAGE and changes nothing.\n",
        kSynopsis, kPatientDatabaseName, four_char_text(kHandheldCreator).c_str(),
        four_char_text(kPatientDatabaseType).c_str());
    return kExitOk;
}

}  // namespace

int handheld_chart(int argc, char** argv) {
    ParsedArgs args = parse_args(argc, argv, {}, {});
    // When several of these are set, --version wins over --help, and both win over a parse error.
    if (args.version) {
        return print_version("talvo-handheld");
    }
    if (args.help) {
        return print_help();
    }
    if (!args.error.empty()) {
        return handheld_usage_error("chart", kSynopsis, args.error);
    }
    if (args.operands.size() != 3) {
        return handheld_usage_error("chart", kSynopsis, "expected DIR, TEMPLATE and CHART");
    }
    const std::string& dir = args.operands[0];
    const std::string& template_path = args.operands[1];
    const std::string& chart_path = args.operands[2];
    std::error_code ec;
    // With the error_code form a path that cannot be examined gives false instead of an exception,
    // and ends in the same message.
    if (!std::filesystem::is_directory(dir, ec)) {
        return handheld_failure(dir + ": not a handheld directory (make one with init)");
    }

    // Made before the lock is taken and the database is read, so an error in the template or
    // description leaves DIR as it was.
    std::unique_ptr<Arecord> record = chart_record_from_files(template_path, chart_path);
    if (!record) {
        return kExitFailure;
    }

    // A database that cannot be read is never replaced: its records would be lost.
    HandheldDirectory handheld(dir);
    const std::string path = handheld.database_path(kPatientDatabaseName);
    PalmDatabase db;
    // Not while a sync has the handheld: what it writes back would drop the new record.
    FileLock sync_lock;
    // Taken before the read and kept in scope past the write: the record count and the unique id
    // worked out below must still hold when the file is written.
    if (Status locked = handheld.lock_for_sync(sync_lock); !locked) {
        return handheld_failure(locked.message());
    }
    if (std::filesystem::exists(path, ec)) {
        if (Status read = read_palm_database(path, db); !read) {
            return handheld_failure(read.message());
        }
    } else {
        // Only the fields of a new database are set here; the modification date and number are set
        // below for new and old alike.
        db.name = kPatientDatabaseName;
        db.creator = kHandheldCreator;
        db.type = kPatientDatabaseType;
        db.creation_date = palm_time_now();
    }
    // Tested before the append, so a database already at kPdbMaxRecords is refused and left
    // unwritten.
    if (db.records.size() >= kPdbMaxRecords) {
        return handheld_failure(path + ": the database holds " + std::to_string(kPdbMaxRecords) +
                                " records already");
    }
    PalmRecord added;
    added.attributes = kPdbRecDirty;
    // Chosen while the new record is not yet in db, from the records already there.
    added.unique_id = next_unique_id(db);
    // The record's data is the whole image, copied byte for byte.
    added.data.assign(record->image(), record->image() + record->total_size());
    db.records.push_back(std::move(added));
    db.modification_date = palm_time_now();
    ++db.modification_number;
    // The whole database is written back, old records included, which is why it had to be read in
    // full first.
    if (Status written = write_palm_database(path, db); !written) {
        return handheld_failure(written.message());
    }
    // The record is read back from db because added was moved from. The index counts from 0: a
    // database that held 4 records prints record 4.
    std::printf("%s: record %zu (unique id %u), %u bytes, template time stamp %u\n", path.c_str(),
                db.records.size() - 1, static_cast<unsigned>(db.records.back().unique_id),
                static_cast<unsigned>(record->total_size()),
                static_cast<unsigned>(template_timestamp(*record)));
    return kExitOk;
}

}  // namespace talvo::tools

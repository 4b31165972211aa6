/*
 * Builds the two kinds of compile output in a staging area and then swaps them in. A stage
 * function begins the stage, writes the entries for each template database and records their
 * names; commit_output hands those names to the swap. The first failure stops the work with a
 * message in error, so the caller must commit only after staging returned true.
 */
#include "tools/talvo/compile_output.h"

#include <cstdio>
#include <vector>

#include "base/bounded_format.h"
#include "handheld/palm_database.h"
#include "handheld/template_palm_databases.h"
#include "records/arecord.h"
#include "templates/template_databases.h"

namespace talvo::tools {
namespace {

// Passes success through and, on failure, puts the option and directory in front of the reason, as
// in "--pdb out: reason".
bool staged(const Status& status, const StagedOutput& out, std::string& error) {
    if (!status) {
        error = out.option + " " + out.dir + ": " + status.message();
    }
    return status.is_ok();
}

// "NNNN.rec": a record image that --records wrote.
bool is_record_image_name(const std::string& name) {
    // The length is tested first, so the suffix and the four digits are known to be there when
    // they are looked at.
    if (name.size() != 8 || name.compare(4, 4, ".rec") != 0) {
        return false;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return false;
        }
    }
    return true;
}

}  // namespace

bool stage_record_folders(const Anappdefinition& app, StagedOutput& out, std::string& error) {
    if (!staged(out.stage.begin(out.dir), out, error)) {
        return false;
    }
    for (const TemplateDatabase& db : kTemplateDatabases) {
        if (!staged(out.stage.make_folder(db.name), out, error)) {
            return false;
        }
        std::vector<const Arecord*> records = template_database_records(app, db.kind);
        for (std::size_t i = 0; i < records.size(); ++i) {
            char name[64];
            format_bounded(name, sizeof name, "%s/%04zu.rec", db.name, i);
            if (!staged(out.stage.write_file(name, records[i]->image(), records[i]->total_size()),
                        out, error)) {
                return false;
            }
        }
        // The folder is named for the swap only once all its records have been written.
        out.names.emplace_back(db.name);
    }
    // Old record images must not be carried over: if the last compile wrote 12 records and this
    // one 10, 0010.rec and 0011.rec would otherwise remain beside the new ones. A file such as
    // notes.txt is kept.
    out.carry_over = [](const std::string& name) { return !is_record_image_name(name); };
    return true;
}

bool stage_palm_databases(const Anappdefinition& app, StagedOutput& out, std::string& error) {
    if (!staged(out.stage.begin(out.dir), out, error)) {
        return false;
    }
    for (const TemplateDatabase& which : kTemplateDatabases) {
        std::string name = std::string(which.name) + ".pdb";
        std::vector<unsigned char> bytes;
        // Serializing fills bytes before anything is staged, and its error also names the
        // database.
        if (Status serialized = serialize_palm_database(template_palm_database(app, which), bytes);
            !serialized) {
            error = out.option + " " + out.dir + ": " + name + ": " + serialized.reason();
            return false;
        }
        if (!staged(out.stage.write_file(name, bytes.data(), bytes.size()), out, error)) {
            return false;
        }
        out.names.push_back(name);
    }
    return true;
}

bool commit_output(StagedOutput& out, std::string& error) {
    return staged(out.stage.commit(out.names, out.carry_over), out, error);
}

}  // namespace talvo::tools

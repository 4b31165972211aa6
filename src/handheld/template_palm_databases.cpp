/*
 * Copies one kind of a compiled template's records, byte for byte, into an in-memory Palm database
 * stamped with the current time.
 */
#include "handheld/template_palm_databases.h"

namespace talvo {

PalmDatabase template_palm_database(const Anappdefinition& app, const TemplateDatabase& which) {
    PalmDatabase db;
    db.name = which.name;
    db.type = which.type;
    db.creator = kHandheldCreator;
    db.creation_date = db.modification_date = palm_time_now();
    // A new database hands out ids from 1, as next_unique_id does.
    for (const Arecord* record : template_database_records(app, which.kind)) {
        PalmRecord entry;
        // The size is read before the push, so the first record gets 1.
        entry.unique_id = static_cast<std::uint32_t>(db.records.size() + 1);
        entry.data.assign(record->image(), record->image() + record->total_size());
        db.records.push_back(std::move(entry));
    }
    // After three records the seed is 4; an empty database gets 1.
    db.unique_id_seed = static_cast<std::uint32_t>(db.records.size() + 1);
    return db;
}

}  // namespace talvo

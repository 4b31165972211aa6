// Fuzzes the Palm database file reader: any bytes are written to a .pdb file and read. A file
// may be refused (with its message naming the file), but one that is taken must write back
// and read again as the same database, every record inside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "handheld/palm_database.h"

namespace {

bool same(const talvo::PalmDatabase& a, const talvo::PalmDatabase& b) {
    if (a.name != b.name || a.attributes != b.attributes || a.version != b.version ||
        a.creation_date != b.creation_date || a.modification_date != b.modification_date ||
        a.backup_date != b.backup_date || a.modification_number != b.modification_number ||
        a.type != b.type || a.creator != b.creator || a.unique_id_seed != b.unique_id_seed ||
        a.app_info != b.app_info || a.sort_info != b.sort_info ||
        a.records.size() != b.records.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.records.size(); ++i) {
        if (a.records[i].attributes != b.records[i].attributes ||
            a.records[i].unique_id != b.records[i].unique_id ||
            a.records[i].data != b.records[i].data) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    talvo::fuzzing::install_silent_message_box();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = talvo::fuzzing::write_input_file(data, size);
    talvo::PalmDatabase db;
    if (talvo::Status read = talvo::read_palm_database(path, db); !read) {
        if (read.path() != path) {
            std::abort();  // a refusal names the file
        }
        return 0;
    }
    std::size_t stored = db.app_info.size() + db.sort_info.size();
    for (const talvo::PalmRecord& record : db.records) {
        stored += record.data.size();
    }
    if (stored > size) {
        std::abort();  // more bytes than the file holds
    }
    std::vector<unsigned char> bytes;
    talvo::PalmDatabase again;
    if (!talvo::serialize_palm_database(db, bytes) || !talvo::parse_palm_database(bytes, again) ||
        !same(db, again)) {
        std::abort();
    }
    return 0;
}

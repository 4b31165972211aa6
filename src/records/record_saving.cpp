/*
 * Saves a record in two steps: plan_save only looks at the files and decides, carry_out_save moves
 * and writes. The plan carries paths that were found free or taken under the folder lock, and the
 * second step does not look again, so the same lock has to stay held from one to the other.
 * Earlier files are moved away before the new record is written, because the write replaces
 * whatever has the plain name.
 */
#include "records/record_saving.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/crash_point.h"
#include "platform/file_functions.h"
#include "records/patient_record.h"
#include "support/failure.h"
#include "support/trace.h"

namespace talvo {
namespace {

// Bounds the search in plan_keeping: the numbers 2 to 99999 are tried, then it throws.
constexpr int kMostNumbers = 100000;

bool any_taken(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (name_taken(path)) {
            return true;
        }
    }
    return false;
}

// The first numbered base that none of the files takes, and the moves of what holds base there.
void plan_keeping(const RecordFolders& folders, const std::string& base, SavePlan& plan) {
    const std::string path = record_path(folders, base);
    const std::size_t longest = longest_record_base(folders);
    const std::vector<std::string> from = record_file_set(folders, base);
    for (int n = 2;; ++n) {
        check_exception_format(n < kMostNumbers, EXC_general,
                               "Failure writing file: %s (no free numbered name to keep the "
                               "earlier record under)",
                               path.c_str());
        const std::string kept = numbered_record_base(base, n, longest);
        const std::vector<std::string> to = record_file_set(folders, kept);
        // One taken name rules the number out for the whole set. If only "X (2).pdf" exists, the
        // search goes on to "X (3)", so that the kept files do not mix with those of another
        // record.
        if (any_taken(to)) {
            continue;
        }
        plan.keptBase = kept;
        for (std::size_t i = 0; i < from.size(); ++i) {
            // Both lists come from record_file_set with the same folders, so from[i] and to[i] are
            // the same kind of file. Names that nothing holds get no move.
            if (name_taken(from[i])) {
                plan.moves.emplace_back(from[i], to[i]);
            }
        }
        return;
    }
}

}  // namespace

// A file that cannot be read counts as different, never as the same. The size is compared before
// the bytes, so a shorter file that is a mere beginning of the record does not match.
bool file_holds_bytes(const std::string& path, const void* bytes, std::size_t count) {
    std::string held;
    return read_regular_file(path, count, held) && held.size() == count &&
           held.compare(0, count, static_cast<const char*>(bytes), count) == 0;
}

SavePlan plan_save(const RecordFolderLock& lock, const Arecord& rec, const RecordFolders& folders,
                   const std::string& base) {
    check_assertion_void(lock.held(), "records folder not locked");
    SavePlan plan;
    plan.base = base;
    const std::string path = record_path(folders, base);
    // Asked before the names are checked, so that saving the same record twice makes no numbered
    // copy and leaves its printout and PDF in place. Otherwise a printout or PDF alone is enough
    // to call for a keeping; with all names free, moves stays empty.
    if (file_holds_bytes(path, rec.image(), rec.total_size())) {
        plan.same = true;
    } else if (any_taken(record_file_set(folders, base))) {
        plan_keeping(folders, base, plan);
    }
    return plan;
}

SavedRecord carry_out_save(const RecordFolderLock& lock, const Arecord& rec,
                           const RecordFolders& folders, const SavePlan& plan) {
    check_assertion_void(lock.held(), "records folder not locked");
    SavedRecord saved;
    saved.base = plan.base;
    const std::string path = record_path(folders, plan.base);
    if (plan.same) {
        trace_printf("Record already saved as: %s\n", path.c_str());
        return saved;
    }
    if (!plan.moves.empty()) {
        Status kept = keep_files(folders, plan.moves);
        // Throwing here, before the write, is what protects the earlier record: its file may still
        // have the plain name when the keeping failed.
        check_exception_format(kept.is_ok(), EXC_general,
                               "Failure writing file: %s (cannot keep the earlier record: %s)",
                               path.c_str(), kept.reason().c_str());
        for (const auto& [moved_from, moved_to] : plan.moves) {
            trace_printf("Earlier file of the same name kept as: %s\n", moved_to.c_str());
            // The move that starts at the record's own path gives keptRecord; printouts and PDFs
            // go to keptOthers, also when a record moved with them.
            if (moved_from == path) {
                saved.keptRecord = file_name_of(moved_to);
            } else {
                saved.keptOthers.push_back(file_name_of(moved_to));
            }
        }
        crash_point("earlier record kept");
    }
    write_patient_record_file(rec, path.c_str());
    crash_point("record saved");
    // Set only once the write has returned; a failed write throws, and the caller gets no
    // SavedRecord.
    saved.written = true;
    return saved;
}

SavedRecord save_patient_record(const RecordFolderLock& lock, const Arecord& rec,
                                const RecordFolders& folders, const std::string& base) {
    return carry_out_save(lock, rec, folders, plan_save(lock, rec, folders, base));
}

}  // namespace talvo

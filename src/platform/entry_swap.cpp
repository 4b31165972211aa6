/*
 * Puts a staged entry in a target's place and can take it back. swap_in picks one of three ways
 * and records it in the EntrySwap, and undo_swap relies on that record to choose the reverse
 * steps. The same object must therefore be kept, with its paths unchanged, from the swap to its
 * undoing.
 */
#include "platform/entry_swap.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstdio>

namespace talvo {

Status swap_in(EntrySwap& swap, bool target_exists, bool& stranded) {
    stranded = false;
    const char* staged = swap.staged.c_str();
    const char* target = swap.target.c_str();
    if (!target_exists) {
        swap.how = EntrySwap::How::renamed;
        return std::rename(staged, target) == 0
                   ? Status::ok()
                   : Status::from_errno("rename " + swap.staged + " ->", swap.target, errno);
    }
    // The exchange is a single step, so target is never missing; the replaced entry ends up under
    // the staged name.
    swap.how = EntrySwap::How::exchanged;
    if (::renameat2(AT_FDCWD, staged, AT_FDCWD, target, RENAME_EXCHANGE) == 0) {
        return Status::ok();
    }
    // Only these two errors lead to the fallback; others, such as a missing staged entry, are
    // returned at once.
    if (errno != EINVAL && errno != ENOSYS) {
        return Status::from_errno("swap " + swap.staged + " <->", swap.target, errno);
    }
    // A file system without exchange: the old entry steps aside first, for an instant.
    swap.how = EntrySwap::How::moved_aside;
    swap.aside = swap.staged + ".replaced";
    if (std::rename(target, swap.aside.c_str()) != 0) {
        return Status::from_errno("rename " + swap.target + " ->", swap.aside, errno);
    }
    if (std::rename(staged, target) != 0) {
        Status status = Status::from_errno("rename " + swap.staged + " ->", swap.target, errno);
        // Only the first failure is returned; a failed way back shows in stranded alone.
        stranded = std::rename(swap.aside.c_str(), target) != 0;
        return status;
    }
    return Status::ok();
}

Status undo_swap(const EntrySwap& swap) {
    switch (swap.how) {
        case EntrySwap::How::exchanged:
            if (::renameat2(AT_FDCWD, swap.staged.c_str(), AT_FDCWD, swap.target.c_str(),
                            RENAME_EXCHANGE) != 0) {
                return Status::from_errno("swap back " + swap.staged + " <->", swap.target, errno);
            }
            return Status::ok();
        case EntrySwap::How::moved_aside:
        case EntrySwap::How::renamed:
            // The new entry must leave target before the old one returns, or the second rename
            // would hit an occupied name.
            if (std::rename(swap.target.c_str(), swap.staged.c_str()) != 0) {
                return Status::from_errno("move back " + swap.target + " ->", swap.staged, errno);
            }
            if (swap.how == EntrySwap::How::moved_aside &&
                std::rename(swap.aside.c_str(), swap.target.c_str()) != 0) {
                return Status::from_errno("move back " + swap.aside + " ->", swap.target, errno);
            }
            return Status::ok();
    }
    return Status::ok();
}

Status undo_swaps(const std::vector<EntrySwap>& swaps, std::size_t count) {
    Status first;
    // With a count of 3 this visits 2, 1, 0, so swaps that build on earlier ones come undone
    // first.
    for (std::size_t i = count; i-- > 0;) {
        Status undone = undo_swap(swaps[i]);
        if (!undone && first) {
            first = undone;
        }
    }
    return first;
}

}  // namespace talvo

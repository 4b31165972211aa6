// Putting one directory entry (file or folder) in the place of another by renames, and
// undoing it: the steps of a staged replacement.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/status.h"

namespace talvo {

// One entry put in place: staged goes to target; how says what became of the entry it
// replaced, so the swap can be undone.
struct EntrySwap {
    std::string staged;
    std::string target;
    enum class How { exchanged, renamed, moved_aside } how = How::renamed;
    std::string aside;  // where the replaced entry went, for moved_aside
};

// Puts staged in place of target; target_exists tells whether there is one to replace
// (exchanged with it, or, on a file system without exchange, moved aside first). On a
// failure nothing has moved, unless the entry moved aside could not be put back: stranded is
// then set, and it is at swap.aside.
Status swap_in(EntrySwap& swap, bool target_exists, bool& stranded);

// Undoes swap_in: the replaced entry back at target, the staged one back at staged.
Status undo_swap(const EntrySwap& swap);

// Undoes the first count swaps, the last first, going on past a failure so that as much as
// can be is put back; the first failure.
Status undo_swaps(const std::vector<EntrySwap>& swaps, std::size_t count);

}  // namespace talvo

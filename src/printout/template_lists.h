// Reading the record lists of a compiled template, which the printout only reads.
#pragma once

#include <vector>

#include "support/ptr_list.h"

namespace talvo {

// The items of a template's list, in list order. PtrList walks with its own cursor, so the
// walk moves that cursor of a template held const; no item and no order changes.
template <typename T>
std::vector<const T*> list_items(const PtrList<T, ListOwnership::owning>& list) {
    auto& walked = const_cast<PtrList<T, ListOwnership::owning>&>(list);
    std::vector<const T*> items;
    items.reserve(static_cast<std::size_t>(list.count()));
    for (const T* item = walked.first(); item != nullptr; item = walked.next()) {
        items.push_back(item);
    }
    return items;
}

}  // namespace talvo

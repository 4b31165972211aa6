#include "templates/record_layout.h"

#include <cstring>
#include <new>

namespace talvo {

std::unique_ptr<Arecord> packed_copy(const Arecord& record) {
    // Arecord is a plain block of bytes (trivially copyable and destructible), so the storage
    // that operator new returns holds one as soon as its bytes are copied in. Only the
    // record's own bytes are kept: every reader stays inside total_size(). The unique_ptr
    // deletes it through Arecord's operator delete, which takes any block size.
    void* block = ::operator new(record.total_size());
    std::memcpy(block, record.image(), record.total_size());
    return std::unique_ptr<Arecord>(std::launder(static_cast<Arecord*>(block)));
}

}  // namespace talvo

/*
 * Reads one handheld record by its index into the shared record buffer, checks the bytes there,
 * and only then copies them into a new Arecord. The next read overwrites the buffer.
 */
#include "conduit/handheld_records.h"

#include "conduit/conduit_state.h"
#include "support/trace.h"

namespace talvo {

const char* handheld_record_problem(const std::uint8_t* image, std::uint32_t byte_count) {
    // The length is tested first, so image_problem is never given more than kImageSize bytes.
    if (byte_count > Arecord::kImageSize) {
        return "longer than a record image";
    }
    return Arecord::image_problem(image, byte_count);
}

SyncResult read_handheld_record(SyncDbHandle db, std::uint16_t index,
                                std::unique_ptr<Arecord>& out) {
    ConduitState& state = conduit_state();
    // Emptied first, so that no failure leaves the caller with an earlier record.
    out.reset();
    SyncRecordInfo info{};
    info.db = db;
    info.index = index;
    info.buffer = state.recordBuffer.data();
    info.buffer_size = kRecordBufferSize;
    SyncResult result = SyncReadRecordByIndex(&info);
    if (result != SYNCERR_NONE) {
        return result;
    }
    const char* problem = handheld_record_problem(state.recordBuffer.data(), info.byte_count);
    if (problem != nullptr) {
        trace_printf("Record %d is not a valid record: %s\n", static_cast<int>(index), problem);
        // The read itself worked, so a caller must test out as well as the result; this lets it
        // skip one bad record and go on.
        return SYNCERR_NONE;
    }
    out = std::make_unique<Arecord>();
    out->assign_image(state.recordBuffer.data(), info.byte_count);
    return SYNCERR_NONE;
}

}  // namespace talvo

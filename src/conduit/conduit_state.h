// The conduit's process-wide state: the six options read once at process attach, the current
// template path, what the template check learned of the handheld and the desktop templates,
// the one record buffer and the one database handle. Unguarded: the conduit runs inside the
// HotSync Manager's calls, one at a time.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "handheld/sync_manager.h"
#include "support/dsstring.h"

namespace talvo {

struct ConduitOptions {
    std::int32_t uploadModifiedRecords = 0;
    std::int32_t uploadAllRecords = 0;
    std::int32_t downloadModifiedTemplates = 0;
    std::int32_t forceDownloadTemplates = 0;
    std::int32_t printToFile = 0;
    std::int32_t printToPrinter = 0;
};

inline constexpr std::uint32_t kRecordBufferSize = 64000;

struct ConduitState {
    ConduitOptions options;
    dsstring currentTemplatePath;  // CurrentAppDefFile at process attach
    std::int32_t handheldTemplateTimeStamp = 0;
    std::int16_t handheldTemplateVersion = 0;  // keeps its last value when it cannot be read
    // Why the handheld's template databases do not hold one whole template (a download cut
    // short); empty when they do or when it holds none at all. Set by each template check.
    std::string handheldTemplateProblem;
    std::int32_t desktopTemplateTimeStamp = 0;  // kept once found non-zero
    std::array<std::uint8_t, kRecordBufferSize> recordBuffer{};
    SyncDbHandle db = 0;
    bool dbOpen = false;
};

ConduitState& conduit_state();
void reset_conduit_state();

}  // namespace talvo

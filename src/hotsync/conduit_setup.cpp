/*
 * Works out the conduit library's path from the running program's own location, and reads the
 * install directory through the registry layer.
 */
#include "hotsync/conduit_setup.h"

#include <filesystem>
#include <system_error>

#include "platform/registry.h"
#include "platform/shared_library.h"
#include "support/config.h"

namespace talvo {

std::string default_conduit_path() {
    namespace fs = std::filesystem;
    fs::path program = running_executable_path();
    fs::path dir = program.parent_path();
    const fs::path installed =
        (dir / TALVO_BIN_TO_CONDUIT_DIR / "libtalvocond.so").lexically_normal();
    for (const fs::path& candidate :
         {installed, dir.parent_path() / "conduit" / "libtalvocond.so"}) {
        // With an error code passed in, a candidate that cannot be examined counts as absent
        // instead of throwing.
        std::error_code error;
        if (fs::is_regular_file(candidate, error)) {
            return candidate.string();
        }
    }
    // Neither candidate exists, so the caller gets a path that may fail to load.
    return installed.string();
}

std::string configured_install_dir() {
    RegistryKey key(kBrenmoorKey);
    char dir[4096];
    if (!key.is_open() || !key.query_string(kInstallDirValue, dir, sizeof dir)) {
        return std::string();
    }
    return dir;
}

}  // namespace talvo

/*
 * Builds the ini file's path from the registry's install directory and accepts it only when a
 * regular file is there.
 */
#include "hotsync/configuration_file.h"

#include "platform/file_functions.h"
#include "platform/registry.h"
#include "support/config.h"

namespace talvo {

bool find_configuration_file(std::string& path, std::string& problem) {
    RegistryKey key(kBrenmoorKey);
    char dir[4096];
    if (!key.is_open() || !key.query_string(kInstallDirValue, dir, sizeof dir)) {
        problem = std::string("no configuration: the install directory is not set (") +
                  kInstallDirVariable + " or " + kInstallDirFile + ")";
        return false;
    }
    // No separator is added here, so one must come from the directory value or from kIniFileName.
    std::string ini = std::string(dir) + kIniFileName;
    if (!regular_file_exists(ini.c_str())) {
        problem = "no configuration: " + ini + " does not exist";
        return false;
    }
    path = ini;
    return true;
}

}  // namespace talvo

// The registry layer: the one registry key that TALVO reads, HKEY_LOCAL_MACHINE\SOFTWARE\Brenmoor
// with its string value InstallDir. On Linux the key is the environment variable
// TALVO_INSTALL_DIR when it is set, else the file /etc/talvo/installdir, whose first line is
// the value. With neither present the key cannot be opened. An empty variable, an empty file
// or an empty first line open the key without the value. The layer only reads.
#pragma once

#include <cstddef>
#include <string>

#include "platform/status.h"

namespace talvo {

inline constexpr const char* kBrenmoorKey = "SOFTWARE\\Brenmoor";
inline constexpr const char* kInstallDirValue = "InstallDir";
inline constexpr const char* kInstallDirVariable = "TALVO_INSTALL_DIR";
inline constexpr const char* kInstallDirFile = "/etc/talvo/installdir";

// An open key of HKEY_LOCAL_MACHINE, opened for reading; closed when it goes out of scope.
class RegistryKey {
  public:
    // Opens key_path (names compare case-insensitively; only kBrenmoorKey exists).
    // installdir_file is where the value is looked for when the variable is not set.
    explicit RegistryKey(const char* key_path, const char* installdir_file = kInstallDirFile);
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    bool is_open() const { return open_; }

    // Copies the string value with its terminator into buffer (size bytes). Fails with ENOENT
    // when the key is not open or holds no value of that name, ERANGE when the value does not
    // fit the buffer; the buffer is then left unchanged.
    Status query_string(const char* value_name, char* buffer, std::size_t size) const;

  private:
    bool open_ = false;
    bool has_install_dir_ = false;
    std::string install_dir_;
};

}  // namespace talvo

// A conduit as the HotSync Manager sees it: the library loaded, its five entry points found
// by name (and our build-version call where it has one), and what it tells about itself.
#pragma once

#include <cstdint>
#include <string>

#include "handheld/conduit_api.h"
#include "platform/shared_library.h"

namespace talvo {

class ConduitClient {
  public:
    // Loads the conduit (running its process attach) and finds its entry points. False with
    // error set when it cannot be loaded or lacks one of them.
    bool load(const std::string& path, std::string& error);
    // Unloads it (running its process detach).
    void unload() { library_.unload(); }

    // What the HotSync Manager asks before a sync, one line each.
    std::string describe() const;

    std::int32_t open(std::int32_t sync_type) const;
    std::int32_t configure() const { return configure_(); }

  private:
    SharedLibrary library_;
    OpenConduitFn open_ = nullptr;
    GetConduitNameFn name_ = nullptr;
    GetConduitVersionFn version_ = nullptr;
    GetConduitInfoFn info_ = nullptr;
    ConfigureConduitFn configure_ = nullptr;
    using BuildVersionFn = const char* (*)();
    BuildVersionFn build_version_ = nullptr;
};

}  // namespace talvo

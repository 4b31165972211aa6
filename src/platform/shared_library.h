// SharedLibrary: a shared library loaded at run time (a HotSync conduit), with its symbols
// looked up by name. The library is unloaded when the object goes out of scope or unload()
// is called; a library that runs code at load and unload runs it then.
#pragma once

#include <string>

#include "platform/status.h"

namespace talvo {

class SharedLibrary {
  public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Loads the library at path, resolving all its symbols now and keeping them to itself.
    // A failure tells the loader's message.
    Status load(const std::string& path);
    // The address of the named symbol, or nullptr.
    void* symbol(const char* name) const;
    // Unloads the library; nothing when none is loaded.
    void unload();
    bool is_loaded() const { return handle_ != nullptr; }

  private:
    void* handle_ = nullptr;  // the loader's handle
};

}  // namespace talvo

namespace talvo {

// The path of the running program's file, to find the libraries installed beside it; empty
// when it cannot be told.
std::string running_executable_path();

}  // namespace talvo

/*
 * Wraps a dynamically loaded library whose handle is closed with its object, and finds the path of
 * the running program.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace talvo {

SharedLibrary::~SharedLibrary() {
    unload();
}

// The old library goes first, so a failed load leaves none loaded.
Status SharedLibrary::load(const std::string& path) {
    unload();
    // RTLD_NOW makes unresolved functions fail here and not at their first call.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        // The loader's message names the library and says what is wrong with it.
        const char* message = dlerror();
        return Status::with_reason(
            "", "", message != nullptr ? message : path + ": cannot be loaded", ENOEXEC);
    }
    return Status::ok();
}

void* SharedLibrary::symbol(const char* name) const {
    return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

// Pointers obtained from symbol must not be used after this.
void SharedLibrary::unload() {
    if (handle_ != nullptr) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

}  // namespace talvo

namespace talvo {

// Gives an empty string when the link cannot be read.
std::string running_executable_path() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

}  // namespace talvo

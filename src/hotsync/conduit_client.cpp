/*
 * Loads a conduit library, resolves its entry points into function pointers and calls through
 * them. load() must succeed before describe(), open() or configure(), because these call the
 * pointers without testing them. The build-version pointer is the exception: it may stay null, and
 * describe() then leaves that part out. A query that fails does not end describe(); its result
 * code is printed in place of the value.
 */
#include "hotsync/conduit_client.h"

#include <cstring>

#include "base/bounded_format.h"
#include "hotsync/hotsync_options.h"

namespace talvo {
namespace {

// The cast takes the type of the field being filled, and nothing checks it against the library, so
// each field's type must match the function behind the name.
template <typename Fn>
bool find(const SharedLibrary& library, const char* name, Fn& out, std::string& error) {
    out = reinterpret_cast<Fn>(library.symbol(name));
    if (out == nullptr) {
        error = std::string("the conduit has no entry point ") + name;
        return false;
    }
    return true;
}

std::string hex(std::uint32_t value) {
    char text[16];
    format_bounded(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

std::string result_text(std::int32_t result) {
    return "(result " + std::to_string(result) + ")";
}

}  // namespace

bool ConduitClient::load(const std::string& path, std::string& error) {
    if (Status loaded = library_.load(path); !loaded) {
        error = loaded.message();
        return false;
    }
    // The chain stops at the first name that is not found, so error tells of that one.
    bool found = find(library_, "OpenConduit", open_, error) &&
                 find(library_, "GetConduitName", name_, error) &&
                 find(library_, "GetConduitVersion", version_, error) &&
                 find(library_, "GetConduitInfo", info_, error) &&
                 find(library_, "ConfigureConduit", configure_, error);
    if (!found) {
        // A failed load leaves no library loaded, though pointers found before the missing one
        // stay set.
        library_.unload();
        return false;
    }
    // Optional: a conduit of another build may lack it.
    build_version_ = reinterpret_cast<BuildVersionFn>(library_.symbol("TalvoConduitBuildVersion"));
    return true;
}

std::string ConduitClient::describe() const {
    std::string text;
    char name[64];
    std::int32_t result = name_(name, sizeof name);
    text += "Conduit name: " + (result == 0 ? std::string(name) : result_text(result)) + "\n";
    text += "Conduit version: " + hex(version_());
    if (build_version_ != nullptr) {
        text += std::string(" (TALVO ") + build_version_() + ")";
    }
    text += "\n";

    ConduitRequestInfo request{};
    request.version = kConduitRequestInfoVersion;
    request.size = kConduitRequestInfoSize;
    char info_name[64] = {};
    std::uint32_t size = sizeof info_name;
    result = info_(eConduitName, &request, info_name, &size);
    text += "Conduit information, name: " +
            (result == 0 ? std::string(info_name) : result_text(result)) + "\n";

    std::uint32_t value = 0;
    // The call receives size by address and may change it, so it is set anew to the buffer's size
    // before each query.
    size = sizeof value;
    result = info_(eMfcVersion, nullptr, &value, &size);
    text +=
        "Conduit information, MFC version: " + (result == 0 ? hex(value) : result_text(result)) +
        "\n";

    value = 0;
    size = sizeof value;
    result = info_(eDefaultAction, nullptr, &value, &size);
    std::string action = result_text(result);
    if (result == 0) {
        const char* known = sync_type_name(static_cast<std::int32_t>(value));
        // A number without a name comes back as "" and is shown in digits.
        action = known[0] != '\0' ? known : std::to_string(value);
    }
    text += "Conduit information, default action: " + action + "\n";
    return text;
}

std::int32_t ConduitClient::open(std::int32_t sync_type) const {
    // Value-initialised, so no property reaches the conduit with an indeterminate value.
    ConduitSyncProperties properties{};
    properties.sync_type = sync_type;
    return open_(nullptr, &properties);
}

}  // namespace talvo

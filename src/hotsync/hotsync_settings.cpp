#include "hotsync/hotsync_settings.h"

#include <cerrno>

#include "platform/profile.h"
#include "support/config.h"

namespace talvo {
namespace {

// Longer than any list of ranges written by hand; a value that fills it was cut.
constexpr std::size_t kValueLimit = 4096;

Status invalid(const std::string& ini_path, const char* key, const std::string& why) {
    return Status::with_reason("read", ini_path, std::string(key) + ": " + why, EINVAL);
}

Status read_value(const std::string& ini_path, const char* key, std::string& value) {
    char buffer[kValueLimit];
    std::size_t length = get_private_profile_string(kConfigSection, key, "", buffer, sizeof buffer,
                                                    ini_path.c_str());
    if (length >= sizeof buffer - 1) {
        return invalid(ini_path, key, "the value is too long");
    }
    value.assign(buffer, length);
    return Status::ok();
}

// A whole number from 1 to max written in digits alone; empty leaves value as it is.
Status read_count(const std::string& ini_path, const char* key, int max, int& value) {
    std::string text;
    if (Status status = read_value(ini_path, key, text); !status) {
        return status;
    }
    if (text.empty()) {
        return Status::ok();
    }
    long long number = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || number > max) {
            return invalid(ini_path, key,
                           "\"" + text + "\" is not a number from 1 to " + std::to_string(max));
        }
        number = number * 10 + (c - '0');
    }
    if (number < 1 || number > max) {
        return invalid(ini_path, key,
                       "\"" + text + "\" is not a number from 1 to " + std::to_string(max));
    }
    value = static_cast<int>(number);
    return Status::ok();
}

}  // namespace

Status read_hotsync_settings(const std::string& ini_path, HotSyncSettings& settings) {
    HotSyncSettings read;
    std::string allow;
    if (Status status = read_value(ini_path, "HotSyncAllow", allow); !status) {
        return status;
    }
    std::string error;
    if (!parse_address_ranges(allow.empty() ? kDefaultHotSyncAllow : allow, read.allow, error)) {
        return invalid(ini_path, "HotSyncAllow", error);
    }
    if (Status status =
            read_count(ini_path, "LinkTimeout", kMaxLinkTimeoutSeconds, read.link_timeout_seconds);
        !status) {
        return status;
    }
    if (Status status = read_count(ini_path, "MaxSyncs", kMaxMaxSyncs, read.max_syncs); !status) {
        return status;
    }
    settings = std::move(read);
    return Status::ok();
}

}  // namespace talvo

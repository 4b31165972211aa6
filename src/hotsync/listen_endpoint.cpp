#include "hotsync/listen_endpoint.h"

namespace talvo {
namespace {

bool parse_port(const std::string& text, std::uint16_t& port) {
    if (text.empty() || text.size() > 5) {
        return false;
    }
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 65535) {
        return false;
    }
    port = static_cast<std::uint16_t>(value);
    return true;
}

}  // namespace

bool parse_listen_endpoint(const std::string& text, std::uint16_t default_port,
                           ListenEndpoint& endpoint, std::string& error) {
    std::string host;
    std::string port_text;
    bool has_port = false;
    if (!text.empty() && text[0] == '[') {
        std::size_t close = text.find(']');
        if (close == std::string::npos) {
            error = "\"" + text + "\": no ']' after the IPv6 address";
            return false;
        }
        host = text.substr(1, close - 1);
        std::string rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') {
                error = "\"" + text + "\": ':PORT' or nothing may follow ']'";
                return false;
            }
            has_port = true;
            port_text = rest.substr(1);
        }
        if (host.find(':') == std::string::npos) {
            error = "\"" + text + "\": only an IPv6 address stands in brackets";
            return false;
        }
    } else {
        std::size_t colon = text.find(':');
        if (colon != std::string::npos && text.find(':', colon + 1) != std::string::npos) {
            error = "\"" + text + "\": write an IPv6 address in brackets, as [::1]:PORT";
            return false;
        }
        host = text.substr(0, colon);
        if (colon != std::string::npos) {
            has_port = true;
            port_text = text.substr(colon + 1);
        }
    }
    ListenEndpoint parsed;
    parsed.port = default_port;
    if (has_port && !parse_port(port_text, parsed.port)) {
        error = "\"" + text + "\": the port must be a number from 0 to 65535";
        return false;
    }
    if (!host.empty()) {
        if (!parse_ip_address(host, parsed.address)) {
            error = "\"" + text + "\": \"" + host + "\" is not a numeric IPv4 or IPv6 address";
            return false;
        }
        parsed.any_address = false;
    }
    endpoint = parsed;
    return true;
}

}  // namespace talvo

#include "platform/net/NetworkSettings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <string_view>

namespace orvo::net {

namespace {

std::mutex settingsMutex;
std::string hostMapOverride;  // guarded by settingsMutex, as are the next two
std::string authorityOverride;
bool overridden = false;

std::optional<NetworkSettings::Endpoint> parseEndpoint(std::string_view text) {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) {
        return std::nullopt;
    }
    NetworkSettings::Endpoint endpoint;
    endpoint.address = text.substr(0, colon);
    const auto digits = text.substr(colon + 1);
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), endpoint.port);
    if (error != std::errc() || end != digits.data() + digits.size() || endpoint.port == 0) {
        return std::nullopt;
    }
    return endpoint;
}

std::map<std::string, NetworkSettings::Endpoint> parseHostMap(std::string_view text) {
    std::map<std::string, NetworkSettings::Endpoint> map;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const auto entry = text.substr(0, comma);
        const auto equals = entry.find('=');
        if (equals != std::string_view::npos && equals > 0) {
            if (auto endpoint = parseEndpoint(entry.substr(equals + 1))) {
                std::string host(entry.substr(0, equals));
                std::transform(host.begin(), host.end(), host.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                map[host] = *endpoint;
            }
        }
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return map;
}

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

std::string NetworkSettings::hostMapText() {
    std::lock_guard lock(settingsMutex);
    return overridden ? hostMapOverride : environmentValue(kHostMapVariable);
}

std::map<std::string, NetworkSettings::Endpoint> NetworkSettings::hostMap() {
    return parseHostMap(hostMapText());
}

std::optional<std::string> NetworkSettings::extraCertificateAuthority() {
    std::string path;
    {
        std::lock_guard lock(settingsMutex);
        path =
            overridden ? authorityOverride : environmentValue(kExtraCertificateAuthorityVariable);
    }
    return path.empty() ? std::nullopt : std::optional(path);
}

void NetworkSettings::setForTesting(const std::map<std::string, std::uint16_t>& loopbackPorts,
                                    const std::string& extraCertificateAuthority) {
    std::string text;
    for (const auto& [host, port] : loopbackPorts) {
        text += (text.empty() ? "" : ",") + host + "=127.0.0.1:" + std::to_string(port);
    }
    std::lock_guard lock(settingsMutex);
    hostMapOverride = text;
    authorityOverride = extraCertificateAuthority;
    overridden = !text.empty() || !extraCertificateAuthority.empty();
}

}  // namespace orvo::net

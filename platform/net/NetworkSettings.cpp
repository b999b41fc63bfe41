/*
 * Supplies the host map and the extra certificate authority, from values set in the process or
 * else from the environment. Both settings are chosen under settingsMutex by the overridden flag.
 * The map is kept as text in the form of the environment variable and hostMap() parses it afresh
 * on each call, so overrides and environment values meet the same checks in parseEndpoint().
 */
#include "platform/net/NetworkSettings.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string_view>

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo::net {

namespace {

Mutex settingsMutex;
std::string hostMapOverride ORVO_GUARDED_BY(settingsMutex);
std::string authorityOverride ORVO_GUARDED_BY(settingsMutex);
// One flag for both overrides: while it is true, neither environment variable is read, even if one
// override is empty.
bool overridden ORVO_GUARDED_BY(settingsMutex) = false;

// 127.0.0.0/8 in dotted form, or "[::1]": the map may only send requests to this machine.
bool isLoopback(const std::string& address) {
    in_addr v4{};
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    return address.size() > 2 && address.front() == '[' && address.back() == ']' &&
           ::inet_pton(AF_INET6, address.substr(1, address.size() - 2).c_str(), &v6) == 1 &&
           IN6_IS_ADDR_LOOPBACK(&v6);
}

// Release builds say on standard error, once for each value, that a test setting is in force.
std::string fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    std::string text = value ? value : "";
#ifdef NDEBUG
    static Mutex warnedMutex;
    static auto* warned ORVO_PT_GUARDED_BY(warnedMutex) =
        new std::set<std::string>();  // never destroyed
    // Callers already hold settingsMutex here, so nothing that holds warnedMutex may take
    // settingsMutex, or two threads could deadlock.
    MutexLock lock(warnedMutex);
    if (!text.empty() && warned->insert(std::string(name) + "=" + text).second) {
        std::fprintf(stderr,
                     "orvo.net: WARNING: the test setting %s is set (\"%s\"): connections are "
                     "routed or trusted as tests need, not as a device would.\n",
                     name, text.c_str());
    }
#endif
    return text;
}

std::optional<NetworkSettings::Endpoint> parseEndpoint(std::string_view text) {
    // The last colon is the one before the port, since an IPv6 address has colons of its own:
    // "[::1]:8443" splits into "[::1]" and "8443".
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) {
        return std::nullopt;
    }
    NetworkSettings::Endpoint endpoint;
    endpoint.address = text.substr(0, colon);
    const auto digits = text.substr(colon + 1);
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), endpoint.port);
    // The number must use up all the text and fit 16 bits, so "80x", "70000" and "0" each drop the
    // entry.
    if (error != std::errc() || end != digits.data() + digits.size() || endpoint.port == 0 ||
        !isLoopback(endpoint.address)) {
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
                // A host listed twice keeps its last valid entry.
                map[host] = *endpoint;
            }
        }
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return map;
}

}  // namespace

std::string NetworkSettings::hostMapText() {
    MutexLock lock(settingsMutex);
    // The text goes out unparsed, so entries that hostMap() would skip are still in it.
    return overridden ? hostMapOverride : fromEnvironment(kHostMapVariable);
}

std::map<std::string, NetworkSettings::Endpoint> NetworkSettings::hostMap() {
    return parseHostMap(hostMapText());
}

std::optional<std::string> NetworkSettings::extraCertificateAuthority() {
    std::string path;
    {
        MutexLock lock(settingsMutex);
        path = overridden ? authorityOverride : fromEnvironment(kExtraCertificateAuthorityVariable);
    }
    return path.empty() ? std::nullopt : std::optional(path);
}

void NetworkSettings::setForTesting(const std::map<std::string, std::uint16_t>& loopbackPorts,
                                    const std::string& extraCertificateAuthority) {
    std::string text;
    for (const auto& [host, port] : loopbackPorts) {
        text += (text.empty() ? "" : ",") + host + "=127.0.0.1:" + std::to_string(port);
    }
    MutexLock lock(settingsMutex);
    hostMapOverride = text;
    authorityOverride = extraCertificateAuthority;
    overridden = !text.empty() || !extraCertificateAuthority.empty();
}

}  // namespace orvo::net

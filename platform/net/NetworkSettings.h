// orvo::net::NetworkSettings: the two settings that let tests and local runs speak real HTTPS to
// servers on this machine.
//
// - Host map: requests for a mapped host name connect to the given loopback address and port
//   instead of resolving the name; the URL, the "Host" field and the certificate check still use
//   the name. Environment variable ORVO_NET_HOST_MAP: "host=127.0.0.1:port,other=127.0.0.1:port".
// - Extra certificate authority: certificates signed by the CA in this PEM file are trusted in
//   addition to the system's authorities. Environment variable ORVO_NET_EXTRA_CA: the file's path.
//
// Certificates are always checked (chain and host name); these settings only add trust and
// routes. setForTesting() overrides the environment inside this process (an empty map and path
// return to the environment); the transfer agents that the process starts inherit the effective
// values. Malformed entries of the map are skipped, and so are entries whose address is not a
// loopback one (127.0.0.0/8 or [::1]): the map never sends a request off this machine. Release
// builds warn on standard error, once for each value, when either variable is set.
//
// Threads: every member may be called from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace orvo::net {

class NetworkSettings {
public:
    static constexpr const char* kHostMapVariable = "ORVO_NET_HOST_MAP";
    static constexpr const char* kExtraCertificateAuthorityVariable = "ORVO_NET_EXTRA_CA";

    struct Endpoint {
        std::string address;
        std::uint16_t port = 0;
    };

    // Host name (lower case) to the endpoint it connects to.
    static std::map<std::string, Endpoint> hostMap();
    static std::optional<std::string> extraCertificateAuthority();

    // Maps each host name to 127.0.0.1 and its port.
    static void setForTesting(const std::map<std::string, std::uint16_t>& loopbackPorts,
                              const std::string& extraCertificateAuthority);

    // The effective values in the form of the environment variables (empty when unset).
    static std::string hostMapText();
};

}  // namespace orvo::net

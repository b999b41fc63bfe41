/*
 * Checks settings taken from environment variables: a map that sends host names to other
 * addresses, and an extra certificate authority. Each test sets a variable, reads it back through
 * the settings and leaves the cleanup to the fixture. The map must keep loopback address literals
 * and drop everything else.
 */
#include "platform/net/NetworkSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace orvo::net {
namespace {

class NetworkSettingsTest : public ::testing::Test {
protected:
    // The environment belongs to the whole process, so a variable left set would reach later
    // tests.
    ~NetworkSettingsTest() override {
        ::unsetenv(NetworkSettings::kHostMapVariable);
        ::unsetenv(NetworkSettings::kExtraCertificateAuthorityVariable);
    }
};

TEST_F(NetworkSettingsTest, TheHostMapRoutesToLoopbackAddressesOnly) {
    struct Case {
        std::string entry;
        // nullopt means the entry must be missing from the map, as for localhost, which is a name,
        // or ::1 without brackets.
        std::optional<std::string> address;
    };
    const std::vector<Case> cases = {
        {"127.0.0.1:8443", "127.0.0.1"},
        {"127.45.6.7:1", "127.45.6.7"},
        {"[::1]:443", "[::1]"},
        {"10.0.0.1:443", std::nullopt},
        {"192.168.1.20:443", std::nullopt},
        {"0.0.0.0:443", std::nullopt},
        {"128.0.0.1:443", std::nullopt},
        {"attacker.example:443", std::nullopt},
        {"localhost:443", std::nullopt},
        {"127.0.0.1.attacker.example:443", std::nullopt},
        {"[::ffff:10.0.0.1]:443", std::nullopt},
        {"[fe80::1]:443", std::nullopt},
        {"::1:443", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        ::setenv(NetworkSettings::kHostMapVariable, ("Portal.Test=" + c.entry).c_str(), 1);
        const auto map = NetworkSettings::hostMap();
        // The variable spells the host Portal.Test, but the map's key is in lower case.
        const auto it = map.find("portal.test");
        EXPECT_EQ(it == map.end() ? std::nullopt : std::optional(it->second.address), c.address);
    }
}

TEST_F(NetworkSettingsTest, AReleaseBuildWarnsOnceForEachValueOfATestSetting) {
    ::setenv(NetworkSettings::kExtraCertificateAuthorityVariable, "/tmp/warned-ca.pem", 1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(NetworkSettings::extraCertificateAuthority(), "/tmp/warned-ca.pem");
    // The second read returns the same path but must not add a second warning.
    EXPECT_EQ(NetworkSettings::extraCertificateAuthority(), "/tmp/warned-ca.pem");
    const std::string printed = ::testing::internal::GetCapturedStderr();
#ifdef NDEBUG
    EXPECT_NE(printed.find("WARNING"), std::string::npos) << printed;
    EXPECT_NE(printed.find("ORVO_NET_EXTRA_CA"), std::string::npos) << printed;
    // The first and last occurrence coincide only if the word was printed once.
    EXPECT_EQ(printed.find("WARNING"), printed.rfind("WARNING")) << "once: " << printed;
#else
    EXPECT_EQ(printed, "");
#endif
}

}  // namespace
}  // namespace orvo::net

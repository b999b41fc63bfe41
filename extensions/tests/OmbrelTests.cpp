// Ombrel: its reading of the browser's saved state, its crash-log patterns in the test's process,
// and whole requests through the service, over a fake browser container in a temporary device
// root.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "extensions/ombrel/BriselPaths.h"
#include "extensions/ombrel/Ombrel.h"
#include "extensions/ombrel/SavedState.h"
#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/core/PropertyList.h"
#include "platform/diagext/ExtensionManager.h"
#include "testing/support/DeviceSandbox.h"
#include "testing/support/ResultMatchers.h"

using orvo::testing::IsOk;

namespace {

using orvo::Array;
using orvo::Dictionary;
using orvo::Value;
using orvo::diagext::AttachmentItem;
using Names = std::vector<std::string>;

constexpr const char* kContainer =
    "/var/mobile/Containers/Data/Application/com.tolvane.mobilebrisel";

Value tab(const char* url) {
    return Value(Dictionary{{"BriselStateDocumentURL", Value(url)}});
}

void writePlist(const std::filesystem::path& path, const Value& value) {
    ASSERT_THAT(orvo::Files::createDirectory(path.parent_path()), IsOk());
    orvo::Result<orvo::Data> bytes =
        orvo::PropertyList::write(value, orvo::PropertyList::Format::Xml);
    ASSERT_THAT(bytes, orvo::testing::IsOk());
    ASSERT_THAT(orvo::Files::writeAtomically(path, *bytes), IsOk());
}

Names namesOf(const std::vector<AttachmentItem>& items) {
    Names names;
    for (const AttachmentItem& item : items) {
        names.push_back(item.path().filename().string());
    }
    return names;
}

class SavedStateTest : public ::testing::Test {
protected:
    std::optional<std::string> tabList(const std::optional<Value>& state, bool privately,
                                       std::size_t maxBytes = Ombrel::kMaxSavedStateBytes) {
        const std::filesystem::path path = sandbox_.root() / "SuspendState.plist";
        if (state) {
            writePlist(path, *state);
        }
        std::optional<ombrel::SavedState> read = ombrel::SavedState::read(path.string(), maxBytes);
        return read ? std::optional(read->tabList(privately)) : std::nullopt;
    }

    DeviceSandbox sandbox_;
};

TEST_F(SavedStateTest, TheTabListTable) {
    const Array two{tab("https://a.example/"), tab("https://b.example/")};
    const Array secret{tab("https://p.example/"), tab("https://q.example/")};
    struct Case {
        const char* what;
        std::optional<Value> state;
        bool privately;
        std::optional<std::string> expected;  // none: no tab log
    };
    const std::vector<Case> cases = {
        {"no file", std::nullopt, false, std::nullopt},
        {"not a dictionary", Value(Array{tab("https://a.example/")}), false, std::nullopt},
        {"no tabs", Value(Dictionary{}), false, "No tabs found."},
        {"tabs without URL",
         Value(Dictionary{{"BriselStateDocuments", Value(Array{Value(Dictionary{}), tab("")})}}),
         false, "No tabs found."},
        {"current normal tab",
         Value(Dictionary{{"BriselStateDocuments", Value(two)},
                          {"BriselStateActiveDocumentIndex", Value(1)}}),
         false, "https://a.example/\nhttps://b.example/ (Current)"},
        {"private tabs last, the current private tab marked",
         Value(Dictionary{{"BriselStatePrivateDocuments", Value(secret)},
                          {"BriselStatePrivateActiveDocumentIndex", Value(0)},
                          {"BriselStateDocuments", Value(two)},
                          {"BriselStateActiveDocumentIndex", Value(0)}}),
         true,
         "https://a.example/\nhttps://b.example/\nPrivate: https://p.example/ (Current)\n"
         "Private: https://q.example/"},
        {"browsing normally, the private marker is not shown",
         Value(Dictionary{{"BriselStatePrivateDocuments", Value(secret)},
                          {"BriselStatePrivateActiveDocumentIndex", Value(1)}}),
         false, "Private: https://p.example/\nPrivate: https://q.example/"},
        {"a missing index", Value(Dictionary{{"BriselStateDocuments", Value(two)}}), false,
         "https://a.example/\nhttps://b.example/"},
        {"an index beyond the tabs",
         Value(Dictionary{{"BriselStateDocuments", Value(two)},
                          {"BriselStateActiveDocumentIndex", Value(2)}}),
         false, "https://a.example/\nhttps://b.example/"},
        {"entries that are not dictionaries and URLs that are not texts",
         Value(Dictionary{{"BriselStateDocuments",
                           Value(Array{Value("https://text.example/"), Value(7),
                                       Value(Dictionary{{"BriselStateDocumentURL", Value(42)}}),
                                       tab("https://kept.example/")})},
                          {"BriselStatePrivateDocuments", Value("not an array")},
                          {"BriselStateActiveDocumentIndex", Value("3")}}),
         false, "https://kept.example/"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(sandbox_.root() / "SuspendState.plist");
        EXPECT_EQ(tabList(c.state, c.privately), c.expected) << c.what;
    }
}

TEST_F(SavedStateTest, AFileOverTheCapIsNotRead) {
    Value state(Dictionary{{"BriselStateDocuments", Value(Array{tab("https://a.example/")})}});
    EXPECT_EQ(tabList(state, false), "https://a.example/");
    EXPECT_EQ(tabList(state, false, 64), std::nullopt);
}

// The crash-log listing, with the device's own host name in the names.
class CrashLogTest : public ::testing::Test {
protected:
    CrashLogTest() {
        logs_ = orvo::DeviceRoot::path(Ombrel::kCrashLogFolder);
        EXPECT_THAT(orvo::Files::createDirectory(logs_), IsOk());
    }

    void write(const std::string& name) {
        ASSERT_THAT(orvo::Files::writeAtomically(logs_ / name, name), IsOk());
    }

    DeviceSandbox sandbox_;
    std::filesystem::path logs_;
};

TEST_F(CrashLogTest, TheWebEngineLogsOfThisHostLessTheExcludedKinds) {
    const std::string host = orvo::diagext::Provider::hostName();
    const std::string engine = "com.tolvane." + Ombrel::webEngineName();
    for (const std::string& name : {
             engine + ".WebContent-2024-01-02-" + host + ".ips",
             engine + ".Networking-" + host + ".IPS.synced",
             engine + ".WebContent_LowMemory-" + host + ".ips",
             engine + ".WebContent-excresource-" + host + ".ips",
             engine + ".WebContent-SANDBOX-" + host + ".ips",
             "stacks+" + engine + "-" + host + ".ips",
             engine + ".WebContent-log-aggregated-" + host + ".ips",
             engine + ".WebContent-other-host.ips",
             "com.tolvane.Mail-" + host + ".ips",
             engine + ".WebContent-" + host + ".crash",
         }) {
        write(name);
    }
    ASSERT_EQ(::symlink((logs_ / (engine + ".WebContent-2024-01-02-" + host + ".ips")).c_str(),
                        (logs_ / (engine + ".Link-" + host + ".ips")).c_str()),
              0);
    Ombrel ombrel;
    EXPECT_EQ(namesOf(ombrel._getAttachmentsWithDisplayName("com\\.tolvane\\." +
                                                            Ombrel::webEngineName() + ".*")),
              (Names{engine + ".Networking-" + host + ".IPS.synced",
                     engine + ".WebContent-2024-01-02-" + host + ".ips"}));
    EXPECT_EQ(
        namesOf(ombrel._getAttachmentsWithDisplayName(std::nullopt)),
        (Names{"com.tolvane.Mail-" + host + ".ips", engine + ".Networking-" + host + ".IPS.synced",
               engine + ".WebContent-2024-01-02-" + host + ".ips"}));
    EXPECT_EQ(namesOf(ombrel._getAttachmentsWithDisplayName("(unclosed")), Names{});
}

TEST(HostPatternTest, AHostNameMatchesOnlyItself) {
    const std::string host = "my.host(1)+";
    orvo::Result<orvo::RegularExpression> pattern =
        orvo::RegularExpression::make(".*" + Ombrel::escapedForPattern(host) + "\\.ips");
    ASSERT_THAT(pattern, IsOk());
    EXPECT_TRUE(pattern->matches("x-my.host(1)+.ips"));
    EXPECT_FALSE(pattern->matches("x-myXhost1+.ips"));
    EXPECT_FALSE(pattern->matches("x-my.host(1)).ips"));
}

// Whole requests through the service: Ombrel runs in the browser's container in a runner.
class OmbrelRequestTest : public ::testing::Test {
protected:
    OmbrelRequestTest() : manager_(ORVO_DIAGNOSTIC_EXTENSIONS_DIR) {
        EXPECT_TRUE(manager_.loadExtensions().empty());
        container_ = orvo::DeviceRoot::path(kContainer);
    }

    struct Delivered {
        Names names;
        std::vector<std::string> texts;
    };

    Delivered request() {
        std::promise<Delivered> promise;
        manager_.extensionWithIdentifier("com.tolvane.mobilebrisel.Ombrel")
            ->requestAttachments({}, [&](std::vector<AttachmentItem> items) {
                Delivered delivered;
                for (const AttachmentItem& item : items) {
                    delivered.names.push_back(item.path().filename().string());
                    orvo::Result<orvo::Data> bytes = orvo::Files::read(item.path());
                    delivered.texts.emplace_back(bytes ? std::string(bytes->begin(), bytes->end())
                                                       : "<missing>");
                }
                promise.set_value(delivered);
            });
        std::future<Delivered> future = promise.get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        manager_.serviceQueue()->sync([] {});
        return future.get();
    }

    DeviceSandbox sandbox_;
    orvo::diagext::ExtensionManager manager_;
    std::filesystem::path container_;
};

TEST_F(OmbrelRequestTest, TheTabLogComesFirstFromTheContainerAndIsDeletedOnceAttached) {
    writePlist(
        container_ / "Library/Brisel/SuspendState.plist",
        Value(Dictionary{{"BriselStateDocuments", Value(Array{tab("https://a.example/")})},
                         {"BriselStatePrivateDocuments", Value(Array{tab("https://p.example/")})},
                         {"BriselStateActiveDocumentIndex", Value(0)},
                         {"BriselStatePrivateActiveDocumentIndex", Value(0)}}));
    writePlist(container_ / "Library/Preferences/com.tolvane.mobilebrisel.plist",
               Value(Dictionary{{"PrivateBrowsing", Value(true)}}));
    const std::string crashLog = "com.tolvane." + Ombrel::webEngineName() + ".WebContent-" +
                                 orvo::diagext::Provider::hostName() + ".ips";
    const std::filesystem::path logs = orvo::DeviceRoot::path(Ombrel::kCrashLogFolder);
    ASSERT_THAT(orvo::Files::createDirectory(logs), IsOk());
    ASSERT_THAT(orvo::Files::writeAtomically(logs / crashLog, "crash"), IsOk());
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";

    Delivered delivered = request();
    ASSERT_EQ(delivered.names.size(), 2u);
    EXPECT_THAT(delivered.names[0],
                ::testing::MatchesRegex(
                    "Brisel URLs for All Tabs_[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{6}\\.log"));
    EXPECT_EQ(delivered.texts[0], "https://a.example/\nPrivate: https://p.example/ (Current)");
    EXPECT_EQ(delivered.names[1], crashLog);
    EXPECT_FALSE(orvo::Files::exists(container_ / "tmp" / delivered.names[0]));
    EXPECT_TRUE(orvo::Files::exists(logs / crashLog));
    EXPECT_TRUE(orvo::Files::isDirectory(container_ / "Library/Brisel"));
    EXPECT_EQ(std::getenv("HOME") ? std::getenv("HOME") : "", home);
}

TEST_F(OmbrelRequestTest, WithoutSavedStateOnlyTheCrashLogsComeBack) {
    EXPECT_EQ(request().names, Names{});
    EXPECT_TRUE(orvo::Files::isDirectory(container_ / "Library/Brisel"));
}

}  // namespace

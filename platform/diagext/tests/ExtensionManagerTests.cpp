/*
 * Tests the extension manager end to end, with fixture modules answering real requests. Each test
 * gets a temporary device root and a temporary folder for information files of its own. request()
 * hides the asynchronous part: it waits for the handler, then passes an empty block through the
 * service queue so that clean-up is over before the test looks at files. The cases cover finding,
 * answering, clean-up, a silent extension, bad information files, bad modules, reloading and the
 * default folder.
 */
#include "platform/diagext/ExtensionManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/core/Json.h"
#include "testing/support/ResultMatchers.h"
#include "testing/support/TemporaryFolder.h"

using orvo::testing::IsOk;

namespace orvo::diagext {
namespace {

using Names = std::vector<std::string>;

constexpr auto kPatience = std::chrono::seconds(30);  // only a guard against a hung test

const std::filesystem::path kFixtures = ORVO_DIAGEXT_FIXTURES_DIR;

// What one request delivered to its handler.
struct Answer {
    Names names;
    std::vector<std::filesystem::path> paths;
    // Recorded inside the handler, the only place where the current queue can be observed.
    bool onServiceQueue = false;
};

class ExtensionManagerTest : public ::testing::Test {
protected:
    // root_ is a member and so already exists when this body runs; the destructor likewise lets go
    // of the path before the folder is removed.
    ExtensionManagerTest() { DeviceRoot::setForTesting(root_.path().string()); }
    ~ExtensionManagerTest() override { DeviceRoot::setForTesting(""); }

    // Requests attachments and waits until the handler and the service's clean-up have run.
    static Answer request(ExtensionManager& manager, const std::string& identifier,
                          Dictionary parameters = {}) {
        std::shared_ptr<Extension> extension = manager.extensionWithIdentifier(identifier);
        EXPECT_TRUE(extension) << identifier;
        // EXPECT_TRUE does not stop the function, so this return keeps the null pointer from being
        // used below.
        if (!extension) {
            return {};
        }
        // The handler captures this promise by reference, so the function has to wait for delivery
        // before it returns.
        std::promise<Answer> delivered;
        extension->requestAttachments(
            std::move(parameters), [&](std::vector<AttachmentItem> items) {
                Answer answer{{}, {}, manager.serviceQueue()->isCurrent()};
                for (const AttachmentItem& item : items) {
                    answer.names.push_back(item.fileUrl().lastPathComponent());
                    answer.paths.push_back(item.path());
                }
                delivered.set_value(answer);
            });
        std::future<Answer> future = delivered.get_future();
        EXPECT_EQ(future.wait_for(kPatience), std::future_status::ready);
        manager.serviceQueue()->sync([] {});  // the clean-up after the handler has run too
        return future.get();
    }

    void writeInformation(const std::string& name, const std::string& text) const {
        ASSERT_THAT(Files::writeAtomically(folder_.path() / name, text), IsOk());
    }

    // The smallest information file that loads: the test of unusable files shows that leaving out
    // the identifier or the module makes it unreadable.
    static std::string information(const std::string& identifier, const std::string& module) {
        return Json::write(Value(Dictionary{{"identifier", Value(identifier)},
                                            {"extensionPoint", Value(kDiagnosticExtensionPoint)},
                                            {"module", Value(module)}}));
    }

    testing::TemporaryFolder root_;
    testing::TemporaryFolder folder_;
};

TEST_F(ExtensionManagerTest, FindsEachFixtureByIdentifier) {
    ExtensionManager manager(kFixtures);
    // The returned list holds one error for each rejected file, so empty means every fixture's
    // file was accepted.
    EXPECT_TRUE(manager.loadExtensions().empty());
    for (const char* name : {"one_file", "several_files", "no_files", "silent"}) {
        std::shared_ptr<Extension> extension =
            manager.extensionWithIdentifier(std::string("orvo.fixture.") + name);
        ASSERT_TRUE(extension) << name;
        EXPECT_EQ(extension->modulePath(), kFixtures / (std::string(name) + ".so"));
        // Goes beyond the information file: this is the call that reports a module that cannot be
        // loaded.
        EXPECT_THAT(extension->loadExtendedInformation(), IsOk()) << name;
    }
    EXPECT_FALSE(manager.extensionWithIdentifier("orvo.fixture.unknown"));
    EXPECT_FALSE(manager.extensionWithIdentifier(""));
}

TEST_F(ExtensionManagerTest, HandlerReceivesTheItemsOnTheServiceQueue) {
    struct Case {
        std::string identifier;
        Names names;
    };
    // The names of several_files are in no sorted order, so the comparison also proves that the
    // provider's order survives the trip through the runner.
    const std::vector<Case> cases = {
        {"orvo.fixture.one_file", {"parameters.json"}},
        {"orvo.fixture.several_files", {"report-1.log", "notes.txt", "report-2.log"}},
        {"orvo.fixture.no_files", {}},
    };
    ExtensionManager manager(kFixtures);
    manager.loadExtensions();
    // One manager serves all the cases in turn, so a finished request must leave it usable for the
    // next.
    for (const Case& c : cases) {
        Answer answer = request(manager, c.identifier);
        EXPECT_EQ(answer.names, c.names) << c.identifier;
        EXPECT_TRUE(answer.onServiceQueue) << c.identifier;
    }
}

TEST_F(ExtensionManagerTest, ParametersReachTheProviderAndDeleteOnAttachFilesGoAfterTheHandler) {
    ExtensionManager manager(kFixtures);
    manager.loadExtensions();
    // A nested array rather than plain text, so the test also shows that structure survives the
    // property list.
    Dictionary parameters{
        {"GXAExtensionAttachmentsParamBundleIDKey", Value(Array{Value("com.example.mail")})}};
    std::string seen;
    std::shared_ptr<Extension> extension = manager.extensionWithIdentifier("orvo.fixture.one_file");
    std::promise<void> done;
    extension->requestAttachments(parameters, [&](std::vector<AttachmentItem> items) {
        ASSERT_EQ(items.size(), 1u);
        EXPECT_TRUE(items[0].deleteOnAttach());
        // Read inside the handler, because the file is deleted as soon as the handler is done.
        Result<Data> bytes = Files::read(items[0].path());
        seen = bytes ? std::string(bytes->begin(), bytes->end()) : "<missing>";
        done.set_value();
    });
    ASSERT_EQ(done.get_future().wait_for(kPatience), std::future_status::ready);
    // The deletion follows the handler on the service queue; without this wait the check for the
    // missing file could run too early.
    manager.serviceQueue()->sync([] {});
    // Compared as values, so spacing and key order in the file do not matter. "<missing>" is not
    // JSON, so it falls back to an empty Value, which differs from the parameters and fails the
    // test.
    EXPECT_EQ(Json::parse(seen).valueOr(Value()), Value(parameters));
    EXPECT_FALSE(Files::exists(DeviceRoot::path("/var/tmp/orvo.fixture.one_file/parameters.json")));

    // The counterpart: these items are not marked, so their files must still be there after
    // request() has waited for the clean-up.
    Answer several = request(manager, "orvo.fixture.several_files");
    for (const std::filesystem::path& path : several.paths) {
        EXPECT_TRUE(Files::exists(path)) << path << " was not marked for deletion";
    }
}

TEST_F(ExtensionManagerTest, AnExtensionThatNeverAnswersHoldsUpNoOther) {
    ExtensionManager manager(kFixtures);
    manager.loadExtensions();
    // Shared with the handler: the request ends (timed out) only after this test.
    auto silentAnswered = std::make_shared<std::atomic<bool>>(false);
    manager.extensionWithIdentifier("orvo.fixture.silent")
        ->requestAttachments(
            {}, [silentAnswered](std::vector<AttachmentItem>) { *silentAnswered = true; });

    // Both requests start while the silent one is still pending, so they could not finish if
    // requests waited for each other.
    EXPECT_EQ(request(manager, "orvo.fixture.one_file").names, Names{"parameters.json"});
    EXPECT_EQ(request(manager, "orvo.fixture.no_files").names, Names{});
    // Checked on the service queue, where handlers run, so a handler queued earlier would have set
    // the flag by now.
    manager.serviceQueue()->sync([&] { EXPECT_FALSE(*silentAnswered); });
}

TEST_F(ExtensionManagerTest, UnusableInformationFilesAreReportedAndSkipped) {
    // Four ways to be unreadable: broken JSON, a root that is no dictionary, no identifier and no
    // module. The keyboard file is complete but names another extension point, and so gets a code
    // of its own.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"garbled.extinfo", "{not json"},
        {"array.extinfo", "[1, 2]"},
        {"anonymous.extinfo",
         R"({"extensionPoint": "orvo.diagnostic-extension", "module": "x.so"})"},
        {"moduleless.extinfo",
         R"({"identifier": "a.b", "extensionPoint": "orvo.diagnostic-extension"})"},
        {"keyboard.extinfo",
         R"({"identifier": "a.keyboard", "extensionPoint": "orvo.keyboard", "module": "k.so"})"},
    };
    for (const auto& [file, text] : files) {
        writeInformation(file, text);
    }
    writeInformation("good.extinfo",
                     information("orvo.good", (kFixtures / "no_files.so").string()));
    // Its text is as broken as that of garbled.extinfo, but the extension differs; a sixth code
    // below would show that it had been read.
    writeInformation("ignored.json", "{not json");

    ExtensionManager manager(folder_.path());
    std::vector<Error> errors = manager.loadExtensions();
    std::vector<std::int64_t> codes;
    for (const Error& error : errors) {
        EXPECT_EQ(error.domain, kDiagnosticExtensionErrorDomain);
        codes.push_back(error.code);
    }
    // In name order: anonymous, array, garbled, keyboard, moduleless.
    EXPECT_EQ(codes,
              (std::vector<std::int64_t>{kInformationFileUnreadable, kInformationFileUnreadable,
                                         kInformationFileUnreadable, kNotADiagnosticExtension,
                                         kInformationFileUnreadable}));
    // One bad file must not keep the others in the folder from loading.
    EXPECT_TRUE(manager.extensionWithIdentifier("orvo.good"));
    EXPECT_FALSE(manager.extensionWithIdentifier("a.keyboard"));
}

TEST_F(ExtensionManagerTest, AModuleThatCannotBeLoadedAnswersWithNoItem) {
    struct Case {
        std::string identifier;
        std::string module;
        std::int64_t code;
    };
    // The two modules fail at different steps: the first at loading, the second at the lookup of
    // its entry function.
    const std::vector<Case> cases = {
        {"orvo.missing", "missing.so", kModuleNotLoaded},
        {"orvo.entryless", ORVO_MODULE_WITHOUT_ENTRY, kEntryFunctionMissing},
    };
    for (const Case& c : cases) {
        writeInformation(c.identifier + ".extinfo", information(c.identifier, c.module));
    }
    ExtensionManager manager(folder_.path());
    // No error yet, although missing.so does not exist: loading the information files does not
    // open the modules.
    EXPECT_TRUE(manager.loadExtensions().empty());
    for (const Case& c : cases) {
        const Status loaded =
            manager.extensionWithIdentifier(c.identifier)->loadExtendedInformation();
        ASSERT_THAT(loaded, ::testing::Not(IsOk())) << c.identifier;
        EXPECT_EQ(loaded.error().code, c.code) << c.identifier;
        // The handler must still be called, with no items; if it were not, request() would report
        // the missed wait.
        EXPECT_EQ(request(manager, c.identifier).names, Names{}) << c.identifier;
    }
}

TEST_F(ExtensionManagerTest, ReloadingKeepsKnownExtensionsAndForgetsRemovedOnes) {
    writeInformation("a.extinfo", information("orvo.a", (kFixtures / "one_file.so").string()));
    writeInformation("b.extinfo", information("orvo.b", (kFixtures / "no_files.so").string()));
    // Claims the same identifier as a.extinfo but names another module, so the module path below
    // tells which file won.
    writeInformation("c.extinfo", information("orvo.a", (kFixtures / "no_files.so").string()));
    ExtensionManager manager(folder_.path());
    manager.loadExtensions();
    std::shared_ptr<Extension> first = manager.extensionWithIdentifier("orvo.a");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->modulePath(), kFixtures / "one_file.so");  // the first file in name order

    ASSERT_THAT(Files::remove(folder_.path() / "b.extinfo"), IsOk());
    manager.loadExtensions();
    // Compares pointers, not contents: a reload must keep the same object, so that callers holding
    // it stay in step with the manager.
    EXPECT_EQ(manager.extensionWithIdentifier("orvo.a"), first);
    EXPECT_FALSE(manager.extensionWithIdentifier("orvo.b"));
}

// The variable belongs to the whole process, so it is cleared first, in case the caller's
// environment sets it, and again at the end, so that later tests do not see it.
TEST_F(ExtensionManagerTest, TheDefaultFolderIsTheSettingElseUnderTheDeviceRoot) {
    ::unsetenv("ORVO_DIAGNOSTIC_EXTENSIONS");
    EXPECT_EQ(ExtensionManager::defaultFolder(),
              std::filesystem::path(DeviceRoot::path("/System/Library/DiagnosticExtensions")));
    ::setenv("ORVO_DIAGNOSTIC_EXTENSIONS", kFixtures.c_str(), 1);
    EXPECT_EQ(ExtensionManager::defaultFolder(), kFixtures);
    // The shared manager is not given a folder. The same object finds the fixture now and loses it
    // after the variable is cleared, so each load looks the default folder up again.
    ExtensionManager& shared = ExtensionManager::shared();
    EXPECT_TRUE(shared.loadExtensions().empty());
    EXPECT_TRUE(shared.extensionWithIdentifier("orvo.fixture.one_file"));

    ::unsetenv("ORVO_DIAGNOSTIC_EXTENSIONS");
    EXPECT_TRUE(shared.loadExtensions().empty());  // no folder under the device root: none
    EXPECT_FALSE(shared.extensionWithIdentifier("orvo.fixture.one_file"));
}

}  // namespace
}  // namespace orvo::diagext

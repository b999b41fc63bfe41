/*
 * Checks the lookup order, conversions and persistence of UserDefaults against a sandboxed device
 * root. The tests work on the shared standard instance, and on suites where separate domains
 * matter, and read back through the getters or straight from the domain's file. Where a test needs
 * the state of a new process it calls resetForTesting, so that the next standard() or suite() has
 * to load the file again.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/core/PropertyList.h"
#include "platform/defaults/UserDefaults.h"
#include "testing/support/DeviceSandbox.h"
#include "testing/support/ResultMatchers.h"

using orvo::testing::IsOk;

namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    DeviceSandbox sandbox_;
};

TEST_F(UserDefaultsTest, RegisteredValuesNeverOverwriteStoredOnes) {
    auto defaults = orvo::UserDefaults::standard();
    ASSERT_THAT(defaults->set("Stored", 5), IsOk());
    // Registering after the value was stored is the harder order: a registration that wrote into
    // the stored values would turn the 5 into 1 here.
    orvo::UserDefaults::registerDefaults({{"Stored", 1}, {"OnlyRegistered", "r"}});
    EXPECT_EQ(defaults->integer("Stored"), 5);
    EXPECT_EQ(defaults->string("OnlyRegistered"), "r");

    ASSERT_THAT(defaults->remove("Stored"), IsOk());
    EXPECT_EQ(defaults->integer("Stored"), 1) << "removing a stored value uncovers the registered";

    ASSERT_THAT(defaults->set("OnlyRegistered", "stored"), IsOk());
    // Replaces the registered "r" with "again", but the stored text still hides it.
    orvo::UserDefaults::registerDefaults({{"OnlyRegistered", "again"}});
    EXPECT_EQ(defaults->string("OnlyRegistered"), "stored");
}

TEST_F(UserDefaultsTest, RegistrationIsNeverWrittenToTheDomainFile) {
    orvo::UserDefaults::registerDefaults({{"OnlyRegistered", true}});
    auto defaults = orvo::UserDefaults::standard();
    // Any set writes the whole domain, so this is the moment at which a registered key could leak
    // into the file. The exact comparison below would fail on one extra key.
    ASSERT_THAT(defaults->set("Stored", "x"), IsOk());
    const auto bytes = orvo::Files::read(
        orvo::DeviceRoot::path("/var/mobile/Library/Preferences/" + defaults->domain() + ".plist"));
    ASSERT_TRUE(bytes);
    const auto plist = orvo::PropertyList::parse(*bytes);
    ASSERT_TRUE(plist && plist->dictionary());
    EXPECT_EQ(*plist, orvo::Value(orvo::Dictionary{{"Stored", "x"}}));
}

TEST_F(UserDefaultsTest, StoredValuesSurviveANewProcess) {
    ASSERT_THAT(orvo::UserDefaults::standard()->set("Count", 42), IsOk());
    ASSERT_THAT(orvo::UserDefaults::suite("com.example.suite")->set("Count", 7), IsOk());
    orvo::UserDefaults::resetForTesting();  // what a new process starts with
    EXPECT_EQ(orvo::UserDefaults::standard()->integer("Count"), 42);
    EXPECT_EQ(orvo::UserDefaults::suite("com.example.suite")->integer("Count"), 7);
    // Asks for the object because integer() reads a missing key as 0, which would not show whether
    // the key is there.
    EXPECT_EQ(orvo::UserDefaults::suite("com.example.other")->object("Count"), std::nullopt);
}

TEST_F(UserDefaultsTest, TypedGettersConvert) {
    struct Case {
        orvo::Value stored;
        bool boolean;
        std::int64_t integer;
        double real;
        std::optional<std::string> text;
    };
    // Boolean and number readings of a text are independent: "YES" is true yet 0. In " 007x" the
    // blank and the zeros are skipped, so 7 makes it true, and the number stops at x, giving 7. In
    // "-12.75" the sign is skipped for the boolean, and the integer drops the fraction towards
    // zero, giving -12. Booleans and arrays have no text form.
    const Case cases[] = {
        {true, true, 1, 1.0, std::nullopt},
        {false, false, 0, 0.0, std::nullopt},
        {0, false, 0, 0.0, "0"},
        {3, true, 3, 3.0, "3"},
        {-2.5, true, -2, -2.5, "-2.5"},
        {"YES", true, 0, 0.0, "YES"},
        {"yes", true, 0, 0.0, "yes"},
        {"true", true, 0, 0.0, "true"},
        {"1", true, 1, 1.0, "1"},
        {"NO", false, 0, 0.0, "NO"},
        {"false", false, 0, 0.0, "false"},
        {"0", false, 0, 0.0, "0"},
        {" 007x", true, 7, 7.0, " 007x"},
        {"-12.75", true, -12, -12.75, "-12.75"},
        {"", false, 0, 0.0, ""},
        {orvo::Array{1}, false, 0, 0.0, std::nullopt},
    };
    auto defaults = orvo::UserDefaults::standard();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.description());
        // Every case reuses one key, so each set also replaces a value that is often of another
        // type.
        ASSERT_THAT(defaults->set("k", c.stored), IsOk());
        EXPECT_EQ(defaults->boolean("k"), c.boolean);
        EXPECT_EQ(defaults->integer("k"), c.integer);
        EXPECT_DOUBLE_EQ(defaults->real("k"), c.real);
        EXPECT_EQ(defaults->string("k"), c.text);
    }
}

TEST_F(UserDefaultsTest, MissingKeysReadAsNothing) {
    auto defaults = orvo::UserDefaults::standard();
    EXPECT_FALSE(defaults->object("missing"));
    EXPECT_FALSE(defaults->string("missing"));
    EXPECT_FALSE(defaults->boolean("missing"));
    // The number getters cannot tell a missing key from a stored zero; object() and string() can.
    EXPECT_EQ(defaults->integer("missing"), 0);
    EXPECT_EQ(defaults->real("missing"), 0.0);
}

TEST_F(UserDefaultsTest, AFailedWriteIsReportedAndTheValueStaysForThisProcess) {
    auto defaults = orvo::UserDefaults::standard();
    ASSERT_THAT(defaults->set("k", 1), IsOk());
    // Armed only after k=1 has reached the file, so the failure falls on the write of 2.
    orvo::Files::failNthWrite(1);
    const orvo::Status stored = defaults->set("k", 2);
    ASSERT_THAT(stored, ::testing::Not(IsOk()));
    EXPECT_EQ(stored.error().code, EIO);
    EXPECT_EQ(defaults->integer("k"), 2);
    // Memory holds 2 and the file 1 at this point. Dropping the instance loses the 2, and reading
    // 1 again shows that the failed write left the earlier file whole.
    orvo::UserDefaults::resetForTesting();
    EXPECT_EQ(orvo::UserDefaults::standard()->integer("k"), 1) << "the file kept the old value";
}

}  // namespace

/*
 * Checks the model's version hash and its consistency rules. Store files carry the hash, so these
 * tests pin down which changes to a model alter it and that its text stays fixed. The last test
 * builds a model whose relationships disagree and expects the process to end when a coordinator
 * takes it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/store/Model.h"
#include "platform/store/tests/StoreTestModel.h"

namespace orvo::store {
namespace {

using testing::makeModel;

// One edit to the test model, and whether the hash has to differ afterwards. The text also becomes
// the test's name.
struct HashCase {
    const char* change;
    std::function<void(Model&)> apply;
    bool changesHash;
};

class VersionHashTest : public ::testing::TestWithParam<HashCase> {};

TEST_P(VersionHashTest, FollowsTheStoredShapeOnly) {
    // Every case starts from a new model, so edits do not add up, and the comparison is with
    // another untouched one.
    auto changed = makeModel();
    GetParam().apply(*changed);
    EXPECT_EQ(makeModel()->versionHash() != changed->versionHash(), GetParam().changesHash);
}

// The first three cases add something that is stored: an entity, an attribute, a relationship. The
// other three leave the stored data as it was, so existing files must still open after such a
// change.
INSTANTIATE_TEST_SUITE_P(
    Changes, VersionHashTest,
    ::testing::Values(
        HashCase{"entity", [](Model& m) { m.addEntity("Shelf"); }, true},
        HashCase{"attribute",
                 [](Model& m) { m.entity("Tag")->addAttribute("color", AttributeType::String); },
                 true},
        HashCase{"relationship", [](Model& m) { m.entity("Tag")->addToOne("owner", "Author"); },
                 true},
        HashCase{"fetched property",
                 [](Model& m) {
                     m.entity("Author")->addFetchedProperty("recentBooks", FetchRequest("Book"));
                 },
                 false},
        HashCase{"transient attribute",
                 [](Model& m) {
                     m.entity("Tag")->addTransientAttribute("selected", AttributeType::Boolean);
                 },
                 false},
        HashCase{"template",
                 [](Model& m) { m.setFetchRequestTemplate("AllTags", FetchRequest("Tag")); },
                 false}),
    [](const auto& info) {
        // Test names may not contain spaces, so "fetched property" becomes "fetched_property".
        std::string name = info.param.change;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(VersionHashTest, DiffersWhenAnAttributeTypeChanges) {
    auto a = std::make_shared<Model>();
    a->addEntity("Item").addAttribute("size", AttributeType::Integer64);
    auto b = std::make_shared<Model>();
    b->addEntity("Item").addAttribute("size", AttributeType::Double);
    EXPECT_NE(a->versionHash(), b->versionHash());
}

TEST(VersionHashTest, IsTheSameTextInEveryRun) {
    // A fixed value: the hash is written into store files and must not move between runs.
    auto model = std::make_shared<Model>();
    model->addEntity("Item").addAttribute("size", AttributeType::Integer64);
    // If this expectation fails, files written with the earlier hash no longer match their model
    // and are refused with kIncompatibleModelError.
    EXPECT_EQ(model->versionHash(), "a834518e7a41f13d12d7b319be0cb5fa");
}

TEST(ModelDeathTest, AnInverseThatDoesNotNameTheRelationshipBackIsAFault) {
    // The threadsafe style runs the test anew in a child process, which avoids forking while other
    // threads may hold locks.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto model = std::make_shared<Model>();
    // Here b names a as its inverse, but a names other. Adding them is accepted; the mismatch is
    // found when the coordinator is built, the one step inside the death check.
    model->addEntity("A").addToOne("b", "B", "a");
    model->addEntity("B").addToOne("a", "A", "other").addToOne("other", "A");
    EXPECT_DEATH(PersistentStoreCoordinator coordinator(model), "does not name it back");
}

}  // namespace
}  // namespace orvo::store

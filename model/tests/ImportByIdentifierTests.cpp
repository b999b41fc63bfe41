/*
 * Exercises the import of JSON objects into a managed store, keyed by the integer under "id", and
 * the find-or-create calls beside it. Three small entity classes and the schema built by itemModel
 * stand in for real entities. The fixture sends JSON text through the single-object or the array
 * path into the context of one FeedbackStore, and the tests then compare the returned objects,
 * their names and the number of stored Items. Several tests save and reopen the store midway, so
 * that later lookups run against the reopened store. The last test stands outside the fixture
 * because its code has to end the process.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/entities/QVKManagedFeedbackObject.h"
#include "model/import/QVKConvenience.h"
#include "model/import/QVKJSON.h"
#include "model/tests/FeedbackStoreFixture.h"
#include "platform/core/Json.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/store/FetchRequest.h"
#include "testing/support/ResultMatchers.h"

using orvo::testing::IsOk;

namespace {

// A small imported entity: its name comes from the JSON key "name".
class Item : public QVKManagedFeedbackObject {
public:
    static std::string_view entityName() { return "Item"; }
    // A missing name, or one that is not text, clears the stored name instead of leaving the old
    // one, so importing {"id": 1} over a named Item would remove its name.
    void setPropertiesFromJSONObject(const orvo::Value& object) override {
        const orvo::Value* name = QVKJSONValueOrNil(object.find("name"));
        setTextValue("name", name != nullptr && name->text() != nullptr
                                 ? std::optional<std::string>(*name->text())
                                 : std::nullopt);
    }
    std::optional<std::string> name() { return textValue("name"); }
};

class Owner : public QVKManagedFeedbackObject {
public:
    static std::string_view entityName() { return "Owner"; }
    QVKObjectSet<Item> items() { return typedObjects<Item>("items"); }
    void setItems(const QVKObjectSet<Item>& items) { setTypedObjects("items", items); }
};

// An entity whose class leaves the importer to the base.
class Unimported : public QVKManagedFeedbackObject {
public:
    static std::string_view entityName() { return "Unimported"; }
};

// The strings here have to agree with the classes above: each entity name equals that class's
// entityName(), and "name" and "items" are the keys their accessors use. "owner" and "items" name
// each other as inverses, so renaming one side means changing both declarations. The dependent key
// ties "ID" to "remoteID", which the observer test relies on.
std::shared_ptr<orvo::store::Model> itemModel() {
    using orvo::store::AttributeType;
    auto model = std::make_shared<orvo::store::Model>();
    model->addEntity("Item", [] { return std::make_shared<Item>(); })
        .addAttribute("remoteID", AttributeType::Integer64)
        .addAttribute("name", AttributeType::String)
        .addToOne("owner", "Owner", "items")
        .addDependentKey("ID", {"remoteID"});
    model->addEntity("Owner", [] { return std::make_shared<Owner>(); })
        .addAttribute("remoteID", AttributeType::Integer64)
        .addToMany("items", "Item", "owner");
    model->addEntity("Unimported", [] { return std::make_shared<Unimported>(); })
        .addAttribute("remoteID", AttributeType::Integer64);
    return model;
}

// Text that does not parse records a failure but does not stop the test; the caller goes on with a
// default Value.
orvo::Value json(const char* text) {
    auto value = orvo::Json::parse(text);
    EXPECT_TRUE(value) << text;
    return value.valueOr(orvo::Value());
}

// The array is returned by value because the Value that holds it ends with this function.
orvo::Array jsonArray(const char* text) {
    orvo::Value value = json(text);
    EXPECT_TRUE(value.isArray()) << text;
    return value.isArray() ? *value.array() : orvo::Array();
}

class ImportByIdentifier : public ::testing::Test {
protected:
    std::shared_ptr<Item> importOne(const char* text) {
        return QVKManagedFeedbackObject::importFromJSONObject<Item>(json(text), store.context());
    }
    QVKObjectSet<Item> importAll(const char* text) {
        return QVKManagedFeedbackObject::importFromJSONArray<Item>(jsonArray(text),
                                                                   store.context());
    }
    // A failed count reads as 0. The tests here expect 1 or 2, so such a failure cannot pass for a
    // correct result.
    std::size_t itemCount() {
        return store.context().count(orvo::store::FetchRequest("Item")).valueOr(0);
    }
    // A wrong size is reported without ending the test. An empty set gives null, which spares the
    // dereference of begin().
    std::shared_ptr<Item> only(const QVKObjectSet<Item>& items) {
        EXPECT_EQ(items.size(), 1u);
        return items.empty() ? nullptr : *items.begin();
    }

    FeedbackStore store{itemModel};
};

TEST_F(ImportByIdentifier, SameObjectTwiceFindsTheSameObject) {
    auto first = importOne(R"({"id": 7, "name": "a"})");
    auto second = importOne(R"({"id": 7, "name": "b"})");
    ASSERT_NE(first, nullptr);
    // Compares pointers, not contents: the second import must return the very object that the
    // first one made, though nothing has been saved yet.
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->name(), "b");

    store.save();
    store.reopen();
    auto afterSave = importOne(R"({"id": 7, "name": "c"})");
    ASSERT_NE(afterSave, nullptr);
    EXPECT_EQ(afterSave->name(), "c");
    EXPECT_EQ(itemCount(), 1u) << "a saved object is found again, not made anew";
}

// The single path accepts an object without an identifier and gives it 0, whereas the array path
// skips such an element. Text is read up to the first character that cannot continue the number,
// so " -12x" gives -12, and a real loses its fraction, so 9.7 gives 9.
TEST_F(ImportByIdentifier, SingleImportReadsTheIdentifierAsAnInteger) {
    struct Case {
        const char* json;
        std::int64_t id;
    };
    const std::vector<Case> cases = {
        {R"({"name": "no id"})", 0},
        {R"({"id": "42", "name": "digits"})", 42},
        {R"({"id": " -12x", "name": "leading digits"})", -12},
        {R"({"id": 9.7, "name": "real"})", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        auto item = importOne(c.json);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->ID(), c.id);
    }
}

// An identifier beyond the 64-bit range is refused, in both paths, instead of being clipped or
// wrapped onto the identifier of another object.
TEST_F(ImportByIdentifier, AnIdentifierOutOfRangeIsRefused) {
    // Identifier 1 is taken on purpose: 18446744073709551617 is 2^64 + 1, which would wrap to 1
    // and rename this object.
    auto kept = importOne(R"({"id": 1, "name": "kept"})");
    ASSERT_NE(kept, nullptr);
    const char* const refused[] = {
        R"({"id": "18446744073709551617", "name": "wraps to 1"})",
        R"({"id": "9223372036854775808", "name": "one past the largest"})",
        R"({"id": "-9223372036854775809", "name": "one below the smallest"})",
        R"({"id": 18446744073709551615, "name": "an unsigned number"})",
        R"({"id": 1e19, "name": "a real"})",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_EQ(importOne(text), nullptr);
        // Wrapping the same text in brackets makes a one-element array, so each value goes through
        // both paths.
        const std::string array = std::string("[") + text + "]";
        EXPECT_TRUE(importAll(array.c_str()).empty());
    }
    EXPECT_EQ(kept->name(), "kept");
    EXPECT_EQ(itemCount(), 1u);
    // The largest 64-bit value is still accepted, which fixes the limit exactly: one more, in the
    // list above, is refused.
    auto largest = importOne(R"({"id": "9223372036854775807", "name": "largest"})");
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(largest->ID(), std::numeric_limits<std::int64_t>::max());
}

TEST_F(ImportByIdentifier, TheBatchMakesEveryMissingIdentifierEvenWhenTheCountsMatch) {
    QVKConvenience convenience(store.context());
    // Creation does not look for an existing object, so two calls with 5 leave two Items with that
    // identifier.
    convenience.createFeedbackObjectWithEntityName("Item", 5);
    convenience.createFeedbackObjectWithEntityName("Item", 5);  // a duplicate in the store
    // Two identifiers are asked for and two objects are found, but both have 5. Comparing only the
    // counts would conclude that nothing is missing and leave out 6.
    const auto objects = convenience.feedbackObjectsWithEntityName("Item", {5, 6}, true);
    std::vector<std::int64_t> ids;
    for (const auto& object : objects) {
        ids.push_back(object->ID());
    }
    // Sorted so that the comparison does not depend on the order in which the set yields its
    // objects.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::int64_t>{5, 5, 6})) << "6 is made although two were found";
}

TEST_F(ImportByIdentifier, NumericTextIdFindsTheSameObjectInBothPaths) {
    auto single = importOne(R"({"id": "42", "name": "single"})");
    auto fromNumber = only(importAll(R"([{"id": 42, "name": "array of number"}])"));
    EXPECT_EQ(fromNumber, single);
    auto fromText = only(importAll(R"([{"id": "42", "name": "array of text"}])"));
    EXPECT_EQ(fromText, single);
    EXPECT_EQ(single->name(), "array of text");
    EXPECT_EQ(itemCount(), 1u);
}

TEST_F(ImportByIdentifier, DuplicateIdsGiveOneObjectSetFromTheLaterElement) {
    // Neither element is in the store beforehand, so the second must match the object made for the
    // first within the same batch.
    auto item = only(importAll(R"([{"id": 3, "name": "earlier"}, {"id": 3, "name": "later"}])"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->name(), "later");
    EXPECT_EQ(itemCount(), 1u);
}

TEST_F(ImportByIdentifier, ElementsThatAreNotObjectsOrLackAnIdAreSkipped) {
    // The first five elements are dropped, each for lacking a usable object or identifier, and
    // they do not stop the two valid ones after them from being imported.
    auto items = importAll(R"([5, "text", null, [1], {"name": "no id"}, {"id": 1, "name": "one"},
                               {"id": 2, "name": "two"}])");
    std::vector<std::string> names;
    for (const auto& item : items) {
        names.push_back(item->name().value_or(""));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(itemCount(), 2u);
}

TEST_F(ImportByIdentifier, ArrayImportMixesFoundAndNewObjects) {
    auto kept = importOne(R"({"id": 1, "name": "old"})");
    store.save();
    auto items = importAll(R"([{"id": 1, "name": "updated"}, {"id": 2, "name": "new"}])");
    EXPECT_EQ(items.size(), 2u);
    // Membership of the earlier pointer shows that the stored object itself was updated, not a
    // second one with the same identifier.
    EXPECT_EQ(items.count(kept), 1u);
    EXPECT_EQ(kept->name(), "updated");
    EXPECT_EQ(itemCount(), 2u);
}

TEST_F(ImportByIdentifier, EmptyArrayEmptiesARelationshipAndCreatesNothing) {
    auto owner = std::dynamic_pointer_cast<Owner>(
        QVKConvenience(store.context()).createFeedbackObjectWithEntityName("Owner", 1));
    ASSERT_NE(owner, nullptr);
    owner->setItems(importAll(R"([{"id": 1}, {"id": 2}])"));
    ASSERT_EQ(owner->items().size(), 2u);
    // Saving the filled relationship first means that the later save has to remove stored links,
    // not merely write an empty relationship.
    store.save();

    auto none = importAll("[]");
    EXPECT_TRUE(none.empty());
    owner->setItems(none);
    store.save();
    store.reopen();

    // The owner is looked up again after the reopen, with a call that only finds, so its empty
    // items come from what was saved.
    auto reread = std::dynamic_pointer_cast<Owner>(
        QVKConvenience(store.context()).findFeedbackObjectWithEntityName("Owner", 1));
    ASSERT_NE(reread, nullptr);
    EXPECT_TRUE(reread->items().empty());
    EXPECT_EQ(itemCount(), 2u) << "objects that leave the relationship stay in the store";
}

// Two of the five identifiers are stored and three are new. A lookup for each element would count
// five fetches instead of one.
TEST_F(ImportByIdentifier, ArrayImportRunsOneFetchForAllIdentifiers) {
    importAll(R"([{"id": 1}, {"id": 2}])");
    store.save();
    store.reopen();

    int fetches = 0;
    store.coordinator().setStatementObserver([&](std::string_view sql) {
        // Counts only reads that mention the Item table, so inserts and reads of other tables do
        // not disturb the result.
        if (sql.starts_with("SELECT") && sql.find("e_Item") != std::string_view::npos) {
            ++fetches;
        }
    });
    auto items = importAll(R"([{"id": 1}, {"id": 2}, {"id": 3}, {"id": 4}, {"id": 5}])");
    // The observer refers to the local counter, so it is removed before that counter goes out of
    // scope.
    store.coordinator().setStatementObserver(nullptr);
    EXPECT_EQ(items.size(), 5u);
    EXPECT_EQ(fetches, 1);
}

// A failed fetch must not be taken for "not found". Item 1 is already stored, so creating on
// failure would leave a duplicate of it.
TEST_F(ImportByIdentifier, FailedFetchCreatesNothing) {
    importOne(R"({"id": 1, "name": "stored"})");
    store.save();
    store.reopen();
    QVKConvenience convenience(store.context());

    ASSERT_THAT(orvo::UserDefaults::standard()->set("LogLevel", 1), IsOk());
    store.coordinator().failNthFetch(1);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(importOne(R"({"id": 1, "name": "lost"})"), nullptr);
    EXPECT_THAT(::testing::internal::GetCapturedStdout(),
                ::testing::HasSubstr("Fetch of Item by remoteID failed"));
    // The failure is armed again before each call, so that single import, find-or-create, array
    // import and plain find each meet their own failed fetch.
    store.coordinator().failNthFetch(1);
    EXPECT_EQ(convenience.feedbackObjectWithEntityName("Item", 2, true), nullptr);
    store.coordinator().failNthFetch(1);
    EXPECT_TRUE(importAll(R"([{"id": 1}, {"id": 3}])").empty());
    store.coordinator().failNthFetch(1);
    EXPECT_TRUE(convenience.findFeedbackObjectsWithEntityName("Item", {1}).empty());

    // The calls that could have created or changed something must leave nothing pending, or the
    // next save would write it.
    EXPECT_FALSE(store.context().hasChanges());
    auto stored =
        std::dynamic_pointer_cast<Item>(convenience.findFeedbackObjectWithEntityName("Item", 1));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->name(), "stored");
    EXPECT_EQ(itemCount(), 1u);
}

TEST_F(ImportByIdentifier, FindOrCreateWithoutCreationFindsOnly) {
    QVKConvenience convenience(store.context());
    EXPECT_EQ(convenience.feedbackObjectWithEntityName("Item", 5, false), nullptr);
    EXPECT_TRUE(convenience.feedbackObjectsWithEntityName("Item", {5, 6}, false).empty());
    auto made = convenience.feedbackObjectWithEntityName("Item", 5, true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->ID(), 5);
    // Identifier 6 is absent and creation is off, so the result holds only the object found for 5.
    auto both = convenience.feedbackObjectsWithEntityName("Item", {5, 6}, false);
    EXPECT_EQ(both, (QVKObjectSet<QVKManagedFeedbackObject>{made}));
    EXPECT_EQ(itemCount(), 1u);
}

TEST_F(ImportByIdentifier, WritingTheIDTellsItsObservers) {
    auto item = importOne(R"({"id": 1})");
    ASSERT_NE(item, nullptr);
    std::vector<std::string> told;
    item->addObserver(
        "ID", [&](orvo::store::ManagedObject&, const std::string& key) { told.push_back(key); });
    item->setID(-4);
    // Writing the same value again still notifies, so two equal writes give two entries. The
    // observer was added after the import, which is why the import's own write is not among them.
    item->setID(-4);
    EXPECT_EQ(told, (std::vector<std::string>{"ID", "ID"}));
    EXPECT_EQ(item->remoteID(), -4);
}

TEST(ImportByIdentifierDeathTest, AClassWithoutImporterIsAProgrammingFault) {
    // In this style the child process runs the test binary afresh up to the death statement,
    // instead of continuing from a fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The store is built inside the statement, so it belongs to the process that dies. The pattern
    // is matched against that process's standard error and requires the class name in the message.
    EXPECT_DEATH(
        {
            FeedbackStore store(itemModel);
            QVKManagedFeedbackObject::importFromJSONObject<Unimported>(json(R"({"id": 1})"),
                                                                       store.context());
        },
        "setPropertiesFromJSONObject not implemented in .*Unimported");
}

}  // namespace

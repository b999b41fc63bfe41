// The store tests' model: authors, their books, the books' ordered chapters, tags shared by books
// (many-to-many), one profile per author (one-to-one) and publishers that refuse to lose books.
// Book is a subclass with typed accessors, the way the app's entities use the store.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/store/Model.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "testing/support/ResultMatchers.h"
#include "testing/support/TemporaryFolder.h"

namespace orvo::store::testing {

class Book : public ManagedObject {
public:
    std::string title() {
        // The Value is kept in a local because text() gives a pointer, and the string is copied
        // out while that local is alive. A null title and an empty one both come back as an empty
        // string.
        const Value v = value("title");
        return v.text() != nullptr ? *v.text() : std::string();
    }
    void setTitle(std::string title) { setValue("title", std::move(title)); }
    std::shared_ptr<ManagedObject> author() { return object("author"); }
    void setAuthor(const std::shared_ptr<ManagedObject>& author) { setObject("author", author); }
};

// Builds a new model on each call. Each relationship names its inverse, and the two declarations
// must name each other. Where no delete rule is given, deleting an object only clears the other
// end, as for a book and its author.
inline std::shared_ptr<Model> makeModel() {
    auto model = std::make_shared<Model>();
    // An author that sets nothing starts with remoteID 0 and active true; the other stored
    // attributes have no default.
    model->addEntity("Author")
        .addAttribute("remoteID", AttributeType::Integer64, 0)
        .addAttribute("name", AttributeType::String)
        .addAttribute("born", AttributeType::Date)
        .addAttribute("rating", AttributeType::Double)
        .addAttribute("active", AttributeType::Boolean, true)
        .addAttribute("portrait", AttributeType::Binary)
        .addAttribute("website", AttributeType::Uri)
        .addAttribute("extras", AttributeType::Transformable)
        .addTransientAttribute("pendingDeletion", AttributeType::Boolean, false)
        .addToMany("books", "Book", "author", DeleteRule::Cascade)
        .addToOne("profile", "Profile", "author", DeleteRule::Cascade)
        .addDependentKey("ID", {"remoteID"});
    // The factory makes objects of this entity instances of Book, so the typed accessors can be
    // used on them.
    model->addEntity("Book", [] { return std::make_shared<Book>(); })
        .addAttribute("title", AttributeType::String)
        .addAttribute("year", AttributeType::Integer64)
        .addAttribute("published", AttributeType::Date)
        .addToOne("author", "Author", "books")
        .addOrderedToMany("chapters", "Chapter", "book", DeleteRule::Cascade)
        .addToMany("tags", "Tag", "books")
        .addToOne("publisher", "Publisher", "books");
    model->addEntity("Chapter")
        .addAttribute("title", AttributeType::String)
        .addAttribute("kind", AttributeType::String, ":body")
        .addToOne("book", "Book", "chapters");
    model->addEntity("Tag")
        .addAttribute("name", AttributeType::String)
        .addToMany("books", "Book", "tags");
    model->addEntity("Profile")
        .addAttribute("bio", AttributeType::String)
        .addToOne("author", "Author", "profile");
    model->addEntity("Publisher")
        .addAttribute("name", AttributeType::String)
        .addToMany("books", "Book", "publisher", DeleteRule::Deny);
    // The template leaves two variables open: FETCH_SOURCE stands for the book whose property is
    // read, and kind is filled from the user info given with each property.
    model->setFetchRequestTemplate(
        "ChaptersOfKind",
        FetchRequest("Chapter", key("book") == var("FETCH_SOURCE") && key("kind") == var("kind"),
                     {{"title"}}));
    for (const char* kind : {":intro", ":epilogue"}) {
        // A copy of the template, so changes to it don't reach the one kept in the model.
        FetchRequest request = *model->fetchRequestTemplate("ChaptersOfKind");
        request.fetchOffset = 0;
        // Adding 1 to the pointer skips the leading colon, so ":intro" gives the property
        // introChapters, while the user info keeps the whole text, colon included.
        model->entity("Book")->addFetchedProperty(std::string(kind + 1) + "Chapters", request,
                                                  {{"kind", Value(kind)}});
    }
    return model;
}

// A store file in a fresh temporary folder, opened by as many coordinators as a test needs.
class StoreFixture {
public:
    std::filesystem::path file() const { return folder_.path() / "test.sqlite"; }

    // Each call makes a new coordinator over the same file, with a model of its own unless one is
    // passed. If the store can't be added, the failure is recorded and the coordinator is returned
    // all the same.
    std::shared_ptr<PersistentStoreCoordinator> open(std::shared_ptr<Model> model = makeModel()) {
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(std::move(model));
        EXPECT_THAT(coordinator->addStore(file()), ::orvo::testing::IsOk());
        return coordinator;
    }

    // The context belongs to the main queue, so with queue checking on it may only be used from
    // there.
    std::shared_ptr<ObjectContext> mainContext(
        const std::shared_ptr<PersistentStoreCoordinator>& coordinator) {
        return ObjectContext::make(ObjectContext::ConcurrencyType::MainQueue, coordinator,
                                   "test.main");
    }

private:
    orvo::testing::TemporaryFolder folder_;
};

// Angle brackets mark a value that is not text, so a null title reads as "<null>" and can't be
// mistaken for an empty one.
inline std::string textOf(const Value& value) {
    return value.text() != nullptr ? *value.text() : std::string("<") + value.description() + ">";
}

}  // namespace orvo::store::testing

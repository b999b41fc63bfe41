// orvo::store::FetchedPropertyDescription: a fetched property of an entity.
//
// A fetched property is a fetch evaluated when the property is read
// (ManagedObject::fetchedObjects) and never stored; it does not change the model's version hash.
// Before the fetch runs, the predicate's variables are filled in: $FETCH_SOURCE is the object whose
// property is read, and every entry of `userInfo` is a variable under its own key (user info
// {"role": ":title"} gives $role the text ":title"). Made by EntityDescription::
// addFetchedProperty(), e.g.
//   entity.addFetchedProperty("titleAnswers", *model.fetchRequestTemplate("AnswersWithRole"),
//                             {{"role", ":title"}});
#pragma once

#include <string>

#include "platform/core/Value.h"
#include "platform/store/FetchRequest.h"

namespace orvo::store {

inline constexpr const char* kFetchSourceVariable = "FETCH_SOURCE";

struct FetchedPropertyDescription {
    std::string name;
    FetchRequest fetchRequest;
    Dictionary userInfo;
};

}  // namespace orvo::store

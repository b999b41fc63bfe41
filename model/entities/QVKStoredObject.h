// QVKStoredObject: a store object with typed reads and writes of its keyed values, the ground of
// the feedback model's entity classes.
//
// Reads give the C++ type of the attribute: an empty optional where nothing is stored, false for
// a boolean and 0 for an integer read as a plain number. Writes go through the store's keyed
// setter, so every write tells the key's observers (also when the value is unchanged); an empty
// optional stores nothing. To-many relationships are read and written as QVKObjectSet (unordered)
// or as std::vector (ordered, duplicates dropped at their first position), to-one relationships as
// one object or null, all with the destination's own class.
//
// Like every store object, an instance is made by its context and touched only on that
// context's queue.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/core/Date.h"
#include "platform/core/Url.h"
#include "platform/core/Value.h"
#include "platform/store/ManagedObject.h"

// The unordered to-many relationships and the results of an array import.
template <class T>
using QVKObjectSet = std::unordered_set<std::shared_ptr<T>>;

class QVKStoredObject : public orvo::store::ManagedObject {
protected:
    QVKStoredObject() = default;

    std::optional<std::string> textValue(std::string_view key);
    void setTextValue(std::string_view key, std::optional<std::string> text);
    std::optional<std::int64_t> integerValue(std::string_view key);
    void setIntegerValue(std::string_view key, std::optional<std::int64_t> number);
    bool boolValue(std::string_view key);
    void setBoolValue(std::string_view key, bool flag);
    std::optional<orvo::Date> dateValue(std::string_view key);
    void setDateValue(std::string_view key, std::optional<orvo::Date> date);
    std::optional<orvo::Array> arrayValue(std::string_view key);
    void setArrayValue(std::string_view key, std::optional<orvo::Array> array);
    // A URL kept as its absolute text; a stored text that is not a URL reads as nothing.
    std::optional<orvo::Url> urlValue(std::string_view key);
    void setUrlValue(std::string_view key, const std::optional<orvo::Url>& url);

    template <class T>
    std::shared_ptr<T> typedObject(std::string_view key) {
        return std::dynamic_pointer_cast<T>(object(key));
    }
    template <class T>
    QVKObjectSet<T> typedObjects(std::string_view key) {
        QVKObjectSet<T> typed;
        for (const auto& member : objects(key)) {
            typed.insert(std::dynamic_pointer_cast<T>(member));
        }
        return typed;
    }
    template <class T>
    void setTypedObjects(std::string_view key, const QVKObjectSet<T>& members) {
        setObjects(key, orvo::store::ObjectSet(members.begin(), members.end()));
    }
    template <class T>
    std::vector<std::shared_ptr<T>> typedOrderedObjects(std::string_view key) {
        return typedList<T>(orderedObjects(key));
    }
    template <class T>
    void setTypedOrderedObjects(std::string_view key, const std::vector<std::shared_ptr<T>>& list) {
        setOrderedObjects(key, orvo::store::ObjectList(list.begin(), list.end()));
    }
    template <class T>
    std::vector<std::shared_ptr<T>> typedFetchedObjects(std::string_view key) {
        return typedList<T>(fetchedObjects(key));
    }

private:
    template <class T>
    static std::vector<std::shared_ptr<T>> typedList(const orvo::store::ObjectList& list) {
        std::vector<std::shared_ptr<T>> typed;
        typed.reserve(list.size());
        for (const auto& member : list) {
            typed.push_back(std::dynamic_pointer_cast<T>(member));
        }
        return typed;
    }
};

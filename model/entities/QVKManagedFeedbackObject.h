// QVKManagedFeedbackObject: the base of every feedback entity that the portal sends, found and
// created by the portal's identifier ("remoteID", the JSON key "id").
//
// Within one context an entity holds at most one object per remoteID: objects with an identifier
// are made only through QVKConvenience (find-or-create), which the class-level imports use:
//   auto question = QVKManagedFeedbackObject::importFromJSONObject<QVKQuestion>(json, context);
//   QVKObjectSet<QVKQuestion> questions =
//       QVKManagedFeedbackObject::importFromJSONArray<QVKQuestion>(array, context);
// The entity class names its entity with a static entityName() and fills itself from one JSON
// object in its override of setPropertiesFromJSONObject(); a class that is imported without
// overriding it is a programming fault that aborts the process. An import whose fetch fails
// creates nothing: the single import gives null, the array import the empty set. A class whose
// import writes its fields without reading the stored ones says so with
//   static constexpr bool kImportOnlyWrites = true;
// its array import then reads only the identifiers (and to-ones) of the stored objects it
// updates; their other values load when first read.
//
// Imports never delete: an object that the JSON no longer lists stays in the store. Everything
// runs on the queue of the context given (or of the object's own context); nothing is locked.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "model/entities/QVKStoredObject.h"
#include "platform/core/Value.h"
#include "platform/store/ObjectContext.h"

class QVKManagedFeedbackObject : public QVKStoredObject {
public:
    // The store entity a class is bound to; the base is bound to none.
    static std::string_view entityName() { return ""; }
    // Whether the class's import only writes the stored fields (see above).
    static constexpr bool kImportOnlyWrites = false;

    // Copies the entity's fields from one JSON object (a dictionary).
    virtual void setPropertiesFromJSONObject(const orvo::Value& object);

    // The portal's identifier; 0 when none is stored. Locally made objects carry negative ones.
    std::int64_t remoteID();
    void setRemoteID(std::int64_t remoteID);
    // The same value as remoteID; a write also tells the observers of "ID".
    std::int64_t ID() { return remoteID(); }
    void setID(std::int64_t ID) { setRemoteID(ID); }

    // True when this object is of the other object's class and both have the same ID.
    bool isEqualToQVKObject(const std::shared_ptr<QVKManagedFeedbackObject>& other);

    // The entity's object for one JSON object, found or created by the integer value of its "id"
    // (0 when absent), with its fields set; null when the fetch failed.
    template <class Entity>
    static std::shared_ptr<Entity> importFromJSONObject(const orvo::Value& object,
                                                        orvo::store::ObjectContext& context) {
        return std::dynamic_pointer_cast<Entity>(
            importObject(Entity::entityName(), object, context));
    }

    // One object per distinct "id" among the array's JSON objects (a later element replacing an
    // earlier one with the same id; other elements skipped), found or created with one fetch for
    // all identifiers, each with its fields set. Unordered.
    template <class Entity>
    static QVKObjectSet<Entity> importFromJSONArray(const orvo::Array& array,
                                                    orvo::store::ObjectContext& context) {
        const auto objects =
            importObjects(Entity::entityName(), array, context, Entity::kImportOnlyWrites);
        QVKObjectSet<Entity> typed;
        typed.reserve(objects.size());
        for (const auto& object : objects) {
            typed.insert(std::dynamic_pointer_cast<Entity>(object));
        }
        return typed;
    }

protected:
    QVKManagedFeedbackObject() = default;

private:
    static std::shared_ptr<QVKManagedFeedbackObject> importObject(
        std::string_view entityName, const orvo::Value& object,
        orvo::store::ObjectContext& context);
    static std::vector<std::shared_ptr<QVKManagedFeedbackObject>> importObjects(
        std::string_view entityName, const orvo::Array& array, orvo::store::ObjectContext& context,
        bool onlyWrites);
};

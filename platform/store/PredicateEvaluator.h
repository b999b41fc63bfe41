// Predicates and sort keys evaluated on objects in memory (internal to platform/store).
//
// The counterpart of SqlQuery for objects whose current values are not (or not yet) in the
// store: inserted and changed objects. Values are compared in storage form with ValueOrder, so
// that the answer is the one SQLite gives for the same values. Reading key paths may fire faults
// of related objects. Runs on the queue of the objects' context.
#pragma once

#include "platform/core/Value.h"
#include "platform/store/KeyPath.h"
#include "platform/store/Predicate.h"

namespace orvo::store {
class ManagedObject;
}

namespace orvo::store::detail {

class PredicateEvaluator {
public:
    static bool evaluate(const Predicate& predicate, ManagedObject& object);
    // The value a plain key path has on the object, in storage form (null when a hop is empty).
    static Value keyValue(ManagedObject& object, const KeyPath& path);

private:
    static bool comparison(const Predicate& predicate, ManagedObject& object);
    static bool anyComparison(const Predicate& predicate, ManagedObject& object);
    static bool test(const Predicate& predicate, const Value& lhs, const Value& rhs);
    static Value operand(const Expression& expression, ManagedObject& object);
    // The value at the end of path.hops[from...] starting from `object`.
    static Value valueFrom(ManagedObject& object, const KeyPath& path, std::size_t from);
};

}  // namespace orvo::store::detail

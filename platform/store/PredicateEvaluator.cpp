/*
 * Decides in memory whether an object meets a predicate. evaluate() walks the AND, OR and NOT
 * nodes; comparison() turns both sides into values with operand() and valueFrom(), and test()
 * applies the operator to them. ANY takes its own way, calling test() for one element after
 * another. SqlQuery compiles the same predicates to SQL, so a change to the treatment of nulls,
 * case or empty relationships here must be matched there.
 */
#include "platform/store/PredicateEvaluator.h"

#include "platform/store/ManagedObject.h"
#include "platform/store/StoreFault.h"
#include "platform/store/ValueOrder.h"

namespace orvo::store::detail {

namespace {

// Turns the sign of a three-way comparison into the answer. The default stands for GreaterOrEqual:
// test() handles the other operators itself.
bool ordered(Comparison op, int order) {
    switch (op) {
        case Comparison::Less:
            return order < 0;
        case Comparison::LessOrEqual:
            return order <= 0;
        case Comparison::Greater:
            return order > 0;
        default:
            return order >= 0;
    }
}

// Expects `value` in storage form and already folded when `fold` is set; the elements are
// converted and folded here. A null on either side matches nothing, as with IN in SQL, and an
// empty list gives false.
bool contained(const Value& value, const Value& collection, bool fold) {
    if (value.isNull()) {
        return false;
    }
    for (const Value& element : *collection.array()) {
        const Value stored = ValueOrder::storageForm(element);
        if (!stored.isNull() &&
            ValueOrder::compare(value, fold ? ValueOrder::folded(stored) : stored) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

// AND and OR stop at the first operand that settles the answer, so related objects needed only by
// later operands are not loaded.
bool PredicateEvaluator::evaluate(const Predicate& predicate, ManagedObject& object) {
    switch (predicate.kind()) {
        case Predicate::Kind::Comparison:
            return comparison(predicate, object);
        case Predicate::Kind::And:
            for (const Predicate& operand : predicate.operands()) {
                if (!evaluate(operand, object)) {
                    return false;
                }
            }
            return true;
        case Predicate::Kind::Or:
            for (const Predicate& operand : predicate.operands()) {
                if (evaluate(operand, object)) {
                    return true;
                }
            }
            return false;
        case Predicate::Kind::Not:
            // A comparison on an absent value is plain false here, so NOT (year < 5) holds for an
            // object without a year. The SQL form reaches the same answer with IS TRUE.
            return !evaluate(predicate.operands().front(), object);
    }
    return false;
}

Value PredicateEvaluator::keyValue(ManagedObject& object, const KeyPath& path) {
    return valueFrom(object, path, 0);
}

bool PredicateEvaluator::comparison(const Predicate& predicate, ManagedObject& object) {
    if (predicate.lhs().kind() == Expression::Kind::AnyKeyPath) {
        return anyComparison(predicate, object);
    }
    return test(predicate, operand(predicate.lhs(), object), operand(predicate.rhs(), object));
}

// True when at least one element passes. With no owner or no elements the answer is false whatever
// the operator, so ANY chapters.title != "x" fails for a book without chapters.
bool PredicateEvaluator::anyComparison(const Predicate& predicate, ManagedObject& object) {
    const KeyPath path =
        KeyPath::resolve(object.entity(), predicate.lhs().name(), Expression::Kind::AnyKeyPath);
    std::shared_ptr<ManagedObject> owner = object.shared_from_this();
    // For "book.chapters.title" the hops are book and chapters and manyAt is 1: the loop follows
    // book, the elements come from hops[1], and valueFrom() starts at 2, where just the attribute
    // is left.
    for (std::size_t i = 0; i < path.manyAt && owner; ++i) {
        owner = owner->relatedObject(*path.hops[i]);
    }
    if (!owner) {
        return false;
    }
    // Read from the object itself and not from an element, hence once before the loop.
    const Value rhs = operand(predicate.rhs(), object);
    // A path ending on the to-many itself compares the elements' row identifiers. valueFrom()
    // would instead ask each element for the to-many hop as if it were a to-one of its own.
    const bool endsOnElement = path.manyAt + 1 == path.hops.size() && path.attribute == nullptr;
    for (const auto& element : owner->relatedObjects(*path.hops[path.manyAt])) {
        const Value lhs = endsOnElement ? Value(element->objectID().rowID())
                                        : valueFrom(*element, path, path.manyAt + 1);
        if (test(predicate, lhs, rhs)) {
            return true;
        }
    }
    return false;
}

// For IN the right side is passed on unfolded, because contained() folds element by element.
bool PredicateEvaluator::test(const Predicate& predicate, const Value& lhs, const Value& rhs) {
    const bool fold = predicate.caseOption() == Case::Insensitive;
    const Value left = fold ? ValueOrder::folded(lhs) : lhs;
    if (predicate.op() == Comparison::In) {
        if (!rhs.isArray()) {
            fault("the right side of IN must be an array");
        }
        return contained(left, rhs, fold);
    }
    const Value right = fold ? ValueOrder::folded(rhs) : rhs;
    switch (predicate.op()) {
        case Comparison::Equal:
            return ValueOrder::compare(left, right) == 0;
        case Comparison::NotEqual:
            return ValueOrder::compare(left, right) != 0;
        case Comparison::BeginsWith:
            return ValueOrder::beginsWith(left, right);
        case Comparison::Contains:
            return ValueOrder::contains(left, right);
        default:
            // An absent value has no order: with x null both x < 5 and x >= 5 are false, whereas
            // Equal and NotEqual above do take nulls into account.
            return !left.isNull() && !right.isNull() &&
                   ordered(predicate.op(), ValueOrder::compare(left, right));
    }
}

Value PredicateEvaluator::operand(const Expression& expression, ManagedObject& object) {
    switch (expression.kind()) {
        case Expression::Kind::Constant:
            // Arrays stay as they are; contained() brings their elements into storage form.
            return expression.value().isArray() ? expression.value()
                                                : ValueOrder::storageForm(expression.value());
        case Expression::Kind::Object:
            // A null identifier becomes a null value, which equals the null that valueFrom() gives
            // for an empty to-one.
            return expression.objectID().isNull() ? Value() : Value(expression.objectID().rowID());
        case Expression::Kind::KeyPath:
            return keyValue(
                object, KeyPath::resolve(object.entity(), expression.name(), expression.kind()));
        case Expression::Kind::Count: {
            const KeyPath path =
                KeyPath::resolve(object.entity(), expression.name(), Expression::Kind::Count);
            std::shared_ptr<ManagedObject> owner = object.shared_from_this();
            for (std::size_t i = 0; i < path.manyAt && owner; ++i) {
                owner = owner->relatedObject(*path.hops[i]);
            }
            // Like SQL's COUNT, a missing owner counts no elements.
            const std::size_t n = owner ? owner->relatedObjects(*path.hops[path.manyAt]).size() : 0;
            return Value(static_cast<std::int64_t>(n));
        }
        case Expression::Kind::AnyKeyPath:
            fault("ANY is only allowed on the left of a comparison");
        case Expression::Kind::Variable:
            break;
    }
    fault("the predicate's variable $" + expression.name() + " was not substituted");
}

// With an attribute, each hop from `from` on is followed and the attribute read at the end.
// Without one the last hop is not followed: for "book.author" the code goes to the book and takes
// the author's row from there, so the author need not be loaded.
Value PredicateEvaluator::valueFrom(ManagedObject& object, const KeyPath& path, std::size_t from) {
    const bool onAttribute = path.attribute != nullptr;
    const std::size_t to = onAttribute ? path.hops.size() : path.hops.size() - 1;
    std::shared_ptr<ManagedObject> current = object.shared_from_this();
    for (std::size_t i = from; i < to && current; ++i) {
        current = current->relatedObject(*path.hops[i]);
    }
    if (!current) {
        return Value();
    }
    if (onAttribute) {
        return ValueOrder::storageForm(current->attributeValue(*path.attribute));
    }
    const std::int64_t row = current->relatedRow(*path.hops.back());
    // Row 0 stands for an empty relationship and must become null, or it would compare as a
    // number.
    return row != 0 ? Value(row) : Value();
}

}  // namespace orvo::store::detail

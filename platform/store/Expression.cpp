/*
 * Builds the two sides of a comparison and hands them to Predicate. Each factory sets the kind and
 * the one field which that kind uses, leaving the others empty, and the free functions at the end
 * forward to the factories. The comparison methods pass the expression they are called on as the
 * left side of Predicate::comparison().
 */
#include "platform/store/Expression.h"

#include "platform/store/ManagedObject.h"
#include "platform/store/Predicate.h"

namespace orvo::store {

Expression::Expression(Kind kind, std::string name, Value value, ObjectID id)
    : kind_(kind), name_(std::move(name)), value_(std::move(value)), objectID_(std::move(id)) {}

Expression Expression::keyPath(std::string path) {
    return Expression(Kind::KeyPath, std::move(path), {}, {});
}

Expression Expression::anyKeyPath(std::string path) {
    return Expression(Kind::AnyKeyPath, std::move(path), {}, {});
}

Expression Expression::countOf(std::string path) {
    return Expression(Kind::Count, std::move(path), {}, {});
}

Expression Expression::constant(Value value) {
    return Expression(Kind::Constant, {}, std::move(value), {});
}

Expression Expression::object(ObjectID id) {
    return Expression(Kind::Object, {}, {}, std::move(id));
}

Expression Expression::variable(std::string name) {
    return Expression(Kind::Variable, std::move(name), {}, {});
}

// A null pointer becomes the null identifier, so comparing a key with an empty shared_ptr asks for
// "no object" instead of dereferencing it.
Expression Expression::objectOf(const ManagedObject* object) {
    return Expression::object(object != nullptr ? object->objectID() : ObjectID());
}

Predicate Expression::compare(Comparison op, const Expression& rhs, Case option) const {
    return Predicate::comparison(*this, op, rhs, option);
}

// Calls Predicate::comparison() directly because compare() takes its right side by const
// reference, which would force a copy of a long list.
Predicate Expression::in(Expression collection, Case option) const {
    return Predicate::comparison(*this, Comparison::In, std::move(collection), option);
}

Predicate Expression::beginsWith(const Expression& prefix, Case option) const {
    return compare(Comparison::BeginsWith, prefix, option);
}

Predicate Expression::contains(const Expression& part, Case option) const {
    return compare(Comparison::Contains, part, option);
}

Expression key(std::string path) {
    return Expression::keyPath(std::move(path));
}
Expression any(std::string path) {
    return Expression::anyKeyPath(std::move(path));
}
Expression countOf(std::string path) {
    return Expression::countOf(std::move(path));
}
Expression var(std::string name) {
    return Expression::variable(std::move(name));
}

}  // namespace orvo::store

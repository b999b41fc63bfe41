// orvo::store::Expression: one side of a predicate's comparison.
//
// An expression is a key path of the entity being tested ("title", or through to-one
// relationships "question.role"), a key path quantified with ANY over a to-many relationship
// ("ANY books.title": true when one element matches; the path may end on the relationship itself
// to compare its elements with an object), the @count of a to-many relationship, a constant Value,
// an object (by identifier; the null identifier is "no object"), or a variable $NAME that
// Predicate::substituting() replaces before use. Constants and objects convert implicitly, so
//   key("year") >= 1990, key("author") == someAuthor, any("tags").in(Array{"a", "b"})
// read as written. Build expressions with the free functions key(), any(), countOf() and var().
//
// A plain value, copied freely between threads.
#pragma once

#include <concepts>
#include <memory>
#include <string>
#include <utility>

#include "platform/core/Value.h"
#include "platform/store/ObjectID.h"

namespace orvo::store {

class ManagedObject;
class Predicate;

enum class Case { Sensitive, Insensitive };

enum class Comparison {
    Equal,
    NotEqual,
    Less,
    LessOrEqual,
    Greater,
    GreaterOrEqual,
    In,
    BeginsWith,
    Contains
};

class Expression {
public:
    enum class Kind { KeyPath, AnyKeyPath, Count, Constant, Object, Variable };

    static Expression keyPath(std::string path);
    static Expression anyKeyPath(std::string path);
    static Expression countOf(std::string path);
    static Expression constant(Value value);
    static Expression object(ObjectID id);
    static Expression variable(std::string name);

    Expression() = default;  // the constant null
    template <class T>
    requires std::constructible_from<Value, T> Expression(T&& value)
        : Expression(constant(Value(std::forward<T>(value)))) {}
    Expression(const ObjectID& id) : Expression(object(id)) {}
    template <class T>
    requires std::derived_from<T, ManagedObject> Expression(const std::shared_ptr<T>& object)
        : Expression(objectOf(object.get())) {}

    Kind kind() const { return kind_; }
    const std::string& name() const { return name_; }  // the key path or the variable's name
    const Value& value() const { return value_; }
    const ObjectID& objectID() const { return objectID_; }

    Predicate compare(Comparison op, const Expression& rhs, Case option = Case::Sensitive) const;
    // The right side is an Array constant (or a variable holding one); taken by value, so that
    // a long list given as a temporary is moved, not copied.
    Predicate in(Expression collection, Case option = Case::Sensitive) const;
    Predicate beginsWith(const Expression& prefix, Case option = Case::Sensitive) const;
    Predicate contains(const Expression& part, Case option = Case::Sensitive) const;

private:
    Expression(Kind kind, std::string name, Value value, ObjectID id);
    static Expression objectOf(const ManagedObject* object);  // null pointer: no object

    Kind kind_ = Kind::Constant;
    std::string name_;
    Value value_;
    ObjectID objectID_;
};

Expression key(std::string path);
Expression any(std::string path);
Expression countOf(std::string path);
Expression var(std::string name);

}  // namespace orvo::store

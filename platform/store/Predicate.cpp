/*
 * Builds conditions as trees of shared, immutable nodes. The comparison operators turn two
 * expressions into a leaf through Expression::compare(), the logical operators put existing
 * predicates under a new node, and substituting() rebuilds a tree with its variables filled in.
 * Copying a predicate copies just a pointer to its node.
 */
#include "platform/store/Predicate.h"

namespace orvo::store {

// One struct serves both shapes. In a comparison `operands` stays empty; in an AND, OR or NOT the
// expressions and the operator keep their defaults and mean nothing, so check kind() before
// reading them.
struct Predicate::Node {
    Kind kind = Kind::Comparison;
    Expression lhs;
    Comparison op = Comparison::Equal;
    Expression rhs;
    Case caseOption = Case::Sensitive;
    std::vector<Predicate> operands;
};

namespace {

// An unbound variable comes back unchanged, so variables can be filled in several passes. The
// replacement is not searched again: $A bound to the variable $B leaves $B in the predicate.
Expression substituted(const Expression& e, const Predicate::Bindings& variables) {
    if (e.kind() != Expression::Kind::Variable) {
        return e;
    }
    auto found = variables.find(e.name());
    return found != variables.end() ? found->second : e;
}

}  // namespace

Predicate::Predicate(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

Predicate Predicate::comparison(Expression lhs, Comparison op, Expression rhs, Case option) {
    auto node = std::make_shared<Node>();
    node->lhs = std::move(lhs);
    node->op = op;
    node->rhs = std::move(rhs);
    node->caseOption = option;
    return Predicate(std::move(node));
}

// The node is writable just here; once wrapped it is reachable only as const, which is what makes
// sharing it between copies sound.
Predicate Predicate::compound(Kind kind, std::vector<Predicate> operands) {
    auto node = std::make_shared<Node>();
    node->kind = kind;
    node->operands = std::move(operands);
    return Predicate(std::move(node));
}

Predicate::Kind Predicate::kind() const {
    return node_->kind;
}
const Expression& Predicate::lhs() const {
    return node_->lhs;
}
Comparison Predicate::op() const {
    return node_->op;
}
const Expression& Predicate::rhs() const {
    return node_->rhs;
}
Case Predicate::caseOption() const {
    return node_->caseOption;
}
const std::vector<Predicate>& Predicate::operands() const {
    return node_->operands;
}

// Recurses down to the comparisons and makes new nodes on the way, so other predicates sharing the
// old ones are unaffected.
Predicate Predicate::substituting(const Bindings& variables) const {
    if (kind() == Kind::Comparison) {
        return comparison(substituted(lhs(), variables), op(), substituted(rhs(), variables),
                          caseOption());
    }
    std::vector<Predicate> replaced;
    replaced.reserve(operands().size());
    for (const Predicate& operand : operands()) {
        replaced.push_back(operand.substituting(variables));
    }
    return compound(kind(), std::move(replaced));
}

Predicate Predicate::substituting(const Dictionary& variables) const {
    Bindings bindings;
    for (const auto& [name, value] : variables) {
        // An array becomes a constant too, so a variable can stand for the list on the right of
        // IN.
        bindings.emplace(name, Expression::constant(value));
    }
    return substituting(bindings);
}

// Chains nest and are not flattened: a && b && c is And(And(a, b), c). Being overloaded, the
// operator has no short circuit, so both sides are built.
Predicate operator&&(const Predicate& a, const Predicate& b) {
    return Predicate::compound(Predicate::Kind::And, {a, b});
}

Predicate operator||(const Predicate& a, const Predicate& b) {
    return Predicate::compound(Predicate::Kind::Or, {a, b});
}

// NOT gets exactly one operand; the evaluator and the SQL compiler read just the first.
Predicate operator!(const Predicate& p) {
    return Predicate::compound(Predicate::Kind::Not, {p});
}

// This and the operators below give a condition to be tested later, not a bool about the two
// expressions themselves.
Predicate operator==(const Expression& lhs, const Expression& rhs) {
    return lhs.compare(Comparison::Equal, rhs);
}

Predicate operator!=(const Expression& lhs, const Expression& rhs) {
    return lhs.compare(Comparison::NotEqual, rhs);
}

Predicate operator<(const Expression& lhs, const Expression& rhs) {
    return lhs.compare(Comparison::Less, rhs);
}

Predicate operator<=(const Expression& lhs, const Expression& rhs) {
    return lhs.compare(Comparison::LessOrEqual, rhs);
}

Predicate operator>(const Expression& lhs, const Expression& rhs) {
    return lhs.compare(Comparison::Greater, rhs);
}

Predicate operator>=(const Expression& lhs, const Expression& rhs) {
    return lhs.compare(Comparison::GreaterOrEqual, rhs);
}

}  // namespace orvo::store

// orvo::store::Predicate: a condition on the objects of one entity, built in C++.
//
//   key("title") == "Dune"                          comparisons: == != < <= > >=
//   key("title").beginsWith("du", Case::Insensitive) BEGINSWITH, CONTAINS, and == etc. ignoring
//   key("name").compare(Comparison::Equal, "bob", Case::Insensitive)              case
//   key("remoteID").in(Array{1, 2, 3})               IN an array
//   key("book.author.name") == "Ann"                  key paths through to-one relationships
//   any("chapters.title").contains("x")               ANY over a to-many relationship
//   countOf("chapters") > 2                           @count of a to-many relationship
//   key("book") == var("FETCH_SOURCE")                variables, filled by substituting()
//   (p && q) || !r                                    AND, OR, NOT
//
// A predicate is compiled to SQL with every constant bound as a parameter, and is also evaluated
// in memory on objects not yet saved; both give the same answer. Comparisons follow SQLite's
// rules: an absent value equals only an absent value and is neither less nor greater than
// anything; numbers (dates and truth values among them) compare by value, texts by their bytes,
// and values of different kinds never match; BEGINSWITH and CONTAINS hold for texts only.
// Case::Insensitive folds ASCII and Latin-1 letters on both sides. An unknown key, a to-many key
// path without ANY or @count, or a variable left unsubstituted is a programming fault when the
// predicate is used.
//
// Predicates are immutable values that share their parts; copy them freely between threads.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Value.h"
#include "platform/store/Expression.h"

namespace orvo::store {

class Predicate {
public:
    enum class Kind { Comparison, And, Or, Not };
    using Bindings = std::map<std::string, Expression, std::less<>>;

    static Predicate comparison(Expression lhs, Comparison op, Expression rhs,
                                Case option = Case::Sensitive);

    Kind kind() const;
    // The parts of a comparison.
    const Expression& lhs() const;
    Comparison op() const;
    const Expression& rhs() const;
    Case caseOption() const;
    // The operands of AND and OR, or the one operand of NOT.
    const std::vector<Predicate>& operands() const;

    // A copy with each $NAME found in `variables` replaced by its value.
    Predicate substituting(const Bindings& variables) const;
    Predicate substituting(const Dictionary& variables) const;

    friend Predicate operator&&(const Predicate& a, const Predicate& b);
    friend Predicate operator||(const Predicate& a, const Predicate& b);
    friend Predicate operator!(const Predicate& p);

private:
    struct Node;

    explicit Predicate(std::shared_ptr<const Node> node);
    static Predicate compound(Kind kind, std::vector<Predicate> operands);

    std::shared_ptr<const Node> node_;
};

Predicate operator==(const Expression& lhs, const Expression& rhs);
Predicate operator!=(const Expression& lhs, const Expression& rhs);
Predicate operator<(const Expression& lhs, const Expression& rhs);
Predicate operator<=(const Expression& lhs, const Expression& rhs);
Predicate operator>(const Expression& lhs, const Expression& rhs);
Predicate operator>=(const Expression& lhs, const Expression& rhs);

}  // namespace orvo::store

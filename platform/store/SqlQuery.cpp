/*
 * Compiles a predicate and sort keys into one SELECT on an entity's table. where() and orderBy()
 * produce text fragments and, on the way, collect joins in root_ and constants in bindings_;
 * select() and count() then put the pieces together without changing them, so they come last.
 * Placeholders carry explicit numbers that are positions in bindings_, which ties a fragment to
 * its constants wherever it lands in the statement. The conditions must give the answers
 * PredicateEvaluator gives in memory.
 */
#include "platform/store/SqlQuery.h"

#include <algorithm>
#include <charconv>

#include "platform/core/Json.h"
#include "platform/store/StoreFault.h"
#include "platform/store/ValueOrder.h"

namespace orvo::store::detail {

namespace {

std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        text += (i == 0 ? "" : separator) + parts[i];
    }
    return text;
}

// IS and IS NOT treat NULL as a value: an absent value equals an absent one, where = would give
// NULL and match no row. The null pointer stands for IN, BEGINSWITH and CONTAINS, which combine()
// writes before it gets here.
const char* comparisonOperator(Comparison op) {
    switch (op) {
        case Comparison::Equal:
            return " IS ";
        case Comparison::NotEqual:
            return " IS NOT ";
        case Comparison::Less:
            return " < ";
        case Comparison::LessOrEqual:
            return " <= ";
        case Comparison::Greater:
            return " > ";
        case Comparison::GreaterOrEqual:
            return " >= ";
        default:
            return nullptr;
    }
}

// A JSON array of integers, as Json::write gives it, written directly.
std::string integerList(const Array& integers) {
    std::string text = "[";
    text.reserve(integers.size() * 8 + 2);
    // The longest 64-bit integer, -9223372036854775808, takes 20 characters, so to_chars cannot
    // run out of room.
    char digits[24];
    for (const Value& element : integers) {
        // More than the opening bracket means an element is already written: 7 and -12 give
        // [7,-12].
        if (text.size() > 1) {
            text += ',';
        }
        const auto end = std::to_chars(digits, digits + sizeof digits, *element.asInteger()).ptr;
        text.append(digits, end);
    }
    return text + "]";
}

}  // namespace

SqlQuery::SqlQuery(const EntityTable& table) : table_(table) {
    root_.alias = "t0";
}

// Compiling appends to bindings_ and to root_'s joins and resets neither, so constants bound
// before keep their numbers.
void SqlQuery::where(const Predicate& predicate) {
    where_ = compile(predicate);
}

// Sort keys through relationships add joins to root_, sharing those the condition has already
// made.
void SqlQuery::orderBy(const std::vector<SortDescriptor>& sorts) {
    order_ = " ORDER BY ";
    for (const SortDescriptor& sort : sorts) {
        const KeyPath path =
            KeyPath::resolve(table_.entity(), sort.keyPath, Expression::Kind::KeyPath);
        order_ += column(path, 0, root_) + (sort.ascending ? " ASC, " : " DESC, ");
    }
    // The primary key settles ties. Without it rows with equal keys could change places between
    // two statements, and pages read with LIMIT and OFFSET could repeat or miss objects. With no
    // sort keys it is the whole order.
    order_ += "t0.pk";
}

// There are three column layouts: the primary key alone, the whole row, or the key with the chosen
// attributes and the to-one columns. `tested` adds one more column at the end, and the returned
// Text carries its zero-based index, or -1 without one.
SqlQuery::Text SqlQuery::select(bool withValues, std::size_t limit, std::size_t offset,
                                const std::vector<const AttributeDescription*>* attributes,
                                const AttributeDescription* tested) const {
    std::string columns = withValues && attributes == nullptr ? table_.rowColumns() : "t0.pk";
    // Must agree with the number of columns in rowColumns(), since it becomes the index of the
    // tested column. With 4 stored attributes and 2 to-ones the row fills columns 0 to 6 and the
    // tested one is column 7.
    std::size_t count = withValues && attributes == nullptr
                            ? 1 + table_.storedAttributes().size() + table_.toOnes().size()
                            : 1;
    if (withValues && attributes != nullptr) {
        for (const AttributeDescription* a : *attributes) {
            // A transient attribute is passed over in the count as well as in the text, to keep
            // the two in step.
            if (!a->transient) {
                columns += ", t0." + EntityTable::attributeColumn(*a);
                ++count;
            }
        }
        for (const RelationshipDescription* r : table_.toOnes()) {
            columns += ", t0." + EntityTable::toOneColumn(*r);
            ++count;
        }
    }
    if (tested != nullptr) {
        columns += ", t0." + EntityTable::attributeColumn(*tested);
    }
    Text text{"SELECT " + columns + " FROM " + EntityTable::tableName(table_.entity()) + " AS t0" +
                  root_.joinText + (where_.empty() ? "" : " WHERE " + where_) + order_,
              bindings_, tested != nullptr ? static_cast<int>(count) : -1};
    // SQLite accepts OFFSET only after a LIMIT, and a negative limit means no limit. With two
    // constants bound, limit 0 and offset 20 append -1 and 20 and give LIMIT ?3 OFFSET ?4. They go
    // into the copy in `text`, so select() can be called again with other limits.
    if (limit != 0 || offset != 0) {
        text.bindings.push_back(Value(limit != 0 ? static_cast<std::int64_t>(limit) : -1));
        text.bindings.push_back(Value(static_cast<std::int64_t>(offset)));
        text.sql += " LIMIT ?" + std::to_string(text.bindings.size() - 1) + " OFFSET ?" +
                    std::to_string(text.bindings.size());
    }
    return text;
}

// Leaves out the order and takes no limit. The joins stay because the condition may name their
// aliases; they are left joins by primary key, so they do not change the number of rows counted.
SqlQuery::Text SqlQuery::count() const {
    return Text{"SELECT count(*) FROM " + EntityTable::tableName(table_.entity()) + " AS t0" +
                    root_.joinText + (where_.empty() ? "" : " WHERE " + where_),
                bindings_};
}

// Works from the leaves up, binding constants from left to right. The brackets around AND and OR
// keep the tree's grouping when one is nested in the other.
std::string SqlQuery::compile(const Predicate& predicate) {
    if (predicate.kind() == Predicate::Kind::Comparison) {
        return comparison(predicate);
    }
    std::vector<std::string> parts;
    for (const Predicate& operand : predicate.operands()) {
        parts.push_back(compile(operand));
    }
    switch (predicate.kind()) {
        case Predicate::Kind::And:
            return "(" + joined(parts, " AND ") + ")";
        case Predicate::Kind::Or:
            return "(" + joined(parts, " OR ") + ")";
        default:
            // IS TRUE turns an unknown (NULL) operand into false before negating it.
            return "NOT ((" + parts.front() + ") IS TRUE)";
    }
}

// Gives the length of the longest constant list that a single-step key is tested against with IN,
// at any depth: lists of 3 and 5 under an AND give 5. Dotted paths, ANY, and lists that are still
// variables count as 0. For a lone comparison the result is the length of its own list.
std::size_t SqlQuery::longestList(const Predicate& predicate) {
    if (predicate.kind() != Predicate::Kind::Comparison) {
        std::size_t longest = 0;
        for (const Predicate& operand : predicate.operands()) {
            longest = std::max(longest, longestList(operand));
        }
        return longest;
    }
    const Expression& list = predicate.rhs();
    const bool onAttribute = predicate.lhs().kind() == Expression::Kind::KeyPath &&
                             predicate.lhs().name().find('.') == std::string::npos;
    return onAttribute && predicate.op() == Comparison::In &&
                   list.kind() == Expression::Kind::Constant && list.value().isArray()
               ? list.value().array()->size()
               : 0;
}

// Recognises a predicate that is nothing but a case-sensitive IN of integers on a stored
// attribute, and copies the list to `values`, duplicates included. On a null result `values` may
// hold old or partial contents, so look at the result first.
const AttributeDescription* SqlQuery::integerListTested(const Predicate& predicate,
                                                        const EntityDescription& entity,
                                                        std::vector<std::int64_t>& values) {
    // The kind is tested first because longestList() also looks inside compounds. Its 0 then rules
    // out other operators, dotted paths and empty lists together.
    if (predicate.kind() != Predicate::Kind::Comparison || longestList(predicate) == 0 ||
        predicate.caseOption() != Case::Sensitive) {
        return nullptr;
    }
    const AttributeDescription* attribute = entity.attribute(predicate.lhs().name());
    // A single-step key may also name a to-one relationship, for which there is no attribute.
    if (attribute == nullptr || attribute->transient) {
        return nullptr;
    }
    const Array& list = *predicate.rhs().value().array();
    values.clear();
    values.reserve(list.size());
    for (const Value& element : list) {
        if (element.kind() != Value::Kind::Integer) {
            return nullptr;
        }
        values.push_back(*element.asInteger());
    }
    return attribute;
}

std::string SqlQuery::comparison(const Predicate& predicate) {
    if (predicate.lhs().kind() == Expression::Kind::AnyKeyPath) {
        return anyComparison(predicate);
    }
    const std::string lhs = operand(predicate.lhs());
    // SQLite's unary plus keeps the value (store columns have no affinity) but not the index.
    const bool byRow = predicate.op() == Comparison::In && longestList(predicate) != 0 &&
                       longestList(predicate) >= listsByRowFrom_;
    // Lists of listsByRowFrom_ elements or more are tested row by row instead of through the
    // index: with a threshold of 100, a list of 100 gets the plus and one of 99 does not. A length
    // of 0 means no such list, so it stays without the plus even if the threshold is 0.
    return combine(predicate, byRow ? "+" + lhs : lhs);
}

// Writes a correlated EXISTS, which holds once one element passes and, unlike a join, cannot
// return the owner several times. If a hop to the owner is empty, its key is NULL, the link
// matches nothing and the result is false.
std::string SqlQuery::anyComparison(const Predicate& predicate) {
    const KeyPath path =
        KeyPath::resolve(table_.entity(), predicate.lhs().name(), Expression::Kind::AnyKeyPath);
    const std::string owner = joinChain(path, 0, path.manyAt, root_);
    const RelationshipDescription& many = *path.hops[path.manyAt];
    const std::string destination = EntityTable::tableName(*many.destinationEntity);
    // Hops beyond the element need a scope of their own: their joins refer to the element's alias,
    // which exists only inside the subquery.
    Scope element;
    element.alias = newAlias("s");
    std::string from;
    std::string link;
    // Elements are linked through owner and target rows of a join table, or else by the inverse
    // to-one column in the element's own table.
    if (many.usesJoinTable()) {
        const std::string j = newAlias("j");
        from = EntityTable::joinTableName(ownerOf(path, path.manyAt), many) + " AS " + j +
               " JOIN " + destination + " AS " + element.alias + " ON " + element.alias +
               ".pk = " + j + ".target";
        link = j + ".owner = " + owner + ".pk";
    } else {
        from = destination + " AS " + element.alias;
        link = element.alias + "." + EntityTable::toOneColumn(*many.inverseRelationship) + " = " +
               owner + ".pk";
    }
    // Without this case column() would take the to-many hop for a to-one and name a column for it.
    const bool endsOnElement = path.manyAt + 1 == path.hops.size() && path.attribute == nullptr;
    // Has to come before the text is put together, because column() may add to element.joinText.
    const std::string value =
        endsOnElement ? element.alias + ".pk" : column(path, path.manyAt + 1, element);
    const std::string test = combine(predicate, value);
    return "EXISTS (SELECT 1 FROM " + from + element.joinText + " WHERE " + link + " AND " + test +
           ")";
}

// Folding wraps both sides, or the two could never meet: an insensitive IN on t0.x becomes
// orvo_fold(t0.x) IN (SELECT orvo_fold(value) FROM json_each(?1)). The orvo_ functions are not
// SQLite's own and must be registered on the connection that runs the statement.
std::string SqlQuery::combine(const Predicate& predicate, const std::string& lhs) {
    const bool fold = predicate.caseOption() == Case::Insensitive;
    auto folded = [fold](const std::string& sql) { return fold ? "orvo_fold(" + sql + ")" : sql; };
    if (predicate.op() == Comparison::In) {
        // The whole list is a single JSON parameter, so its length neither changes the statement's
        // text nor counts towards SQLite's limit on parameters.
        return folded(lhs) + " IN (SELECT " + folded("value") + " FROM json_each(" +
               collectionOperand(predicate.rhs()) + "))";
    }
    const std::string rhs = folded(operand(predicate.rhs()));
    switch (predicate.op()) {
        case Comparison::BeginsWith:
            return "orvo_begins(" + folded(lhs) + ", " + rhs + ")";
        case Comparison::Contains:
            return "orvo_contains(" + folded(lhs) + ", " + rhs + ")";
        default:
            return folded(lhs) + comparisonOperator(predicate.op()) + rhs;
    }
}

// Key paths are resolved from the root entity even when called for the right side of an ANY, so
// that side speaks of the fetched object and not of the element.
std::string SqlQuery::operand(const Expression& expression) {
    switch (expression.kind()) {
        case Expression::Kind::Constant:
            if (expression.value().isArray() || expression.value().isDictionary()) {
                fault("a collection constant is only allowed on the right of IN");
            }
            return bind(expression.value());
        case Expression::Kind::Object:
            // Binds NULL for a null identifier, which IS then matches with an empty to-one column.
            return bind(expression.objectID().isNull() ? Value()
                                                       : Value(expression.objectID().rowID()));
        case Expression::Kind::KeyPath:
            return column(KeyPath::resolve(table_.entity(), expression.name(), expression.kind()),
                          0, root_);
        case Expression::Kind::Count:
            return countOf(
                KeyPath::resolve(table_.entity(), expression.name(), Expression::Kind::Count));
        case Expression::Kind::AnyKeyPath:
            fault("ANY is only allowed on the left of a comparison");
        case Expression::Kind::Variable:
            break;
    }
    fault("the predicate's variable $" + expression.name() + " was not substituted");
}

std::string SqlQuery::collectionOperand(const Expression& expression) {
    if (expression.kind() != Expression::Kind::Constant || !expression.value().isArray()) {
        fault("the right side of IN must be an array");
    }
    const Array& array = *expression.value().array();
    // Also true for an empty array, which is bound as [] and matches no row.
    if (std::all_of(array.begin(), array.end(),
                    [](const Value& element) { return element.kind() == Value::Kind::Integer; })) {
        return bind(Value(integerList(array)));  // identifiers, mostly: no detour through JSON
    }
    Array elements;
    for (const Value& element : array) {
        // JSON has no form for binary data, and a nested collection would not compare as a single
        // value.
        if (element.data() != nullptr || element.isArray() || element.isDictionary()) {
            fault("IN takes arrays of numbers, texts, dates and truth values");
        }
        elements.push_back(ValueOrder::storageForm(element));
    }
    return bind(Value(Json::write(Value(std::move(elements)))));
}

// With an attribute the hops are joined up to the table that has it. Without one the last hop
// needs no join, as its key is a column of the table before: "book.author" joins the book alone.
std::string SqlQuery::column(const KeyPath& path, std::size_t from, Scope& scope) {
    const bool onAttribute = path.attribute != nullptr;
    const std::size_t to = onAttribute ? path.hops.size() : path.hops.size() - 1;
    const std::string alias = joinChain(path, from, to, scope);
    return alias + "." +
           (onAttribute ? EntityTable::attributeColumn(*path.attribute)
                        : EntityTable::toOneColumn(*path.hops.back()));
}

// Gives the alias of the table reached by hops `from` to `to`, adding the joins that `scope`
// lacks. After "book.author.name", the path "book.title" finds the join under ".book" and adds
// none. Keys start at `from`, so calls on one scope must start from the same object. With no hops
// the result is the scope's own alias.
std::string SqlQuery::joinChain(const KeyPath& path, std::size_t from, std::size_t to,
                                Scope& scope) {
    std::string alias = scope.alias;
    std::string key;
    for (std::size_t i = from; i < to; ++i) {
        const RelationshipDescription& hop = *path.hops[i];
        key += "." + hop.name;
        auto found = scope.joins.find(key);
        if (found != scope.joins.end()) {
            alias = found->second;
            continue;
        }
        const std::string next = newAlias("t");
        // A left join keeps objects whose relationship is empty, with NULL columns. An inner join
        // would drop them before an OR, a NOT or a test for an absent value could accept them.
        scope.joinText += " LEFT JOIN " + EntityTable::tableName(*hop.destinationEntity) + " AS " +
                          next + " ON " + next + ".pk = " + alias + "." +
                          EntityTable::toOneColumn(hop);
        scope.joins.emplace(key, next);
        alias = next;
    }
    return alias;
}

// Writes the count as a subquery usable like a value. A missing owner has a NULL key that matches
// nothing, so the count is 0, as in the evaluator.
std::string SqlQuery::countOf(const KeyPath& path) {
    const std::string owner = joinChain(path, 0, path.manyAt, root_);
    const RelationshipDescription& many = *path.hops[path.manyAt];
    const std::string destination = EntityTable::tableName(*many.destinationEntity);
    const std::string d = newAlias("d");
    // Joining the destination table leaves out links whose target row no longer exists.
    if (many.usesJoinTable()) {
        const std::string j = newAlias("j");
        return "(SELECT COUNT(*) FROM " +
               EntityTable::joinTableName(ownerOf(path, path.manyAt), many) + " AS " + j +
               " JOIN " + destination + " AS " + d + " ON " + d + ".pk = " + j + ".target WHERE " +
               j + ".owner = " + owner + ".pk)";
    }
    return "(SELECT COUNT(*) FROM " + destination + " AS " + d + " WHERE " + d + "." +
           EntityTable::toOneColumn(*many.inverseRelationship) + " = " + owner + ".pk)";
}

// The join table's name depends on the entity that has the relationship: the root for the first
// hop, otherwise the destination of the hop before.
const EntityDescription& SqlQuery::ownerOf(const KeyPath& path, std::size_t hop) const {
    return hop == 0 ? table_.entity() : *path.hops[hop - 1]->destinationEntity;
}

// Parameters count from 1, so the size after adding is the new value's number: the third value
// gets ?3. Equal values are not merged.
std::string SqlQuery::bind(const Value& value) {
    bindings_.push_back(ValueOrder::storageForm(value));
    return "?" + std::to_string(bindings_.size());
}

// One counter serves the different prefixes, so an alias inside a subquery cannot hide one outside
// it.
std::string SqlQuery::newAlias(const char* prefix) {
    return prefix + std::to_string(++aliases_);
}

}  // namespace orvo::store::detail

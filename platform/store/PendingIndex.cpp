/*
 * Finds, among the objects noted in it, those whose integer attributes can match a predicate.
 * Noting a whole object only queues it; candidates() first files the queue by entity, attribute
 * and value, then looks up the predicate's constants. Entries are added and not removed here, so a
 * result can hold objects whose value has since changed, and each one still has to be tested. No
 * result means the index cannot answer; an empty list means it found nothing.
 */
#include "platform/store/PendingIndex.h"

#include <unordered_set>
#include <utility>
#include <vector>

namespace orvo::store::detail {

namespace {

// The value of an integer constant; nothing for a constant of another kind.
std::optional<std::int64_t> integerOf(const Value& value) {
    const bool integral =
        value.kind() == Value::Kind::Integer || value.kind() == Value::Kind::Unsigned;
    return integral ? value.asInteger() : std::nullopt;
}

}  // namespace

void PendingIndex::note(ManagedObject& object) {
    unread_.push_back(object.shared_from_this());
}

void PendingIndex::readNoted() {
    // The queue is emptied before the loop, so an object noted while attributes are being read
    // waits for the next round and does not disturb this iteration.
    for (const std::shared_ptr<ManagedObject>& object : std::exchange(unread_, {})) {
        // One no longer unsaved is noted again if it becomes unsaved again.
        if (!object->isInserted() && !(object->isUpdated() && !object->isDeleted())) {
            continue;
        }
        for (const AttributeDescription& attribute : object->entity().attributes()) {
            note(*object, attribute);
        }
    }
}

void PendingIndex::note(ManagedObject& object, const AttributeDescription& attribute) {
    if (!isIndexedInteger(attribute)) {
        return;
    }
    // A value with no integer reading gets no entry, so a lookup by a non-integer constant has to
    // go unanswered.
    if (const auto value = object.attributeValue(attribute).asInteger()) {
        byValue_.emplace(Key{object.entity().index(), attribute.index, *value},
                         object.shared_from_this());
    }
}

std::optional<ObjectList> PendingIndex::candidates(const Predicate& predicate,
                                                   const EntityDescription& entity) {
    readNoted();
    if (predicate.kind() != Predicate::Kind::And) {
        return comparisonCandidates(predicate, entity);
    }
    // Whatever matches an AND matches each of its operands: the first operand that the index
    // answers bounds the matches of the whole.
    for (const Predicate& operand : predicate.operands()) {
        // An empty list is an answer too. For an unindexed test AND id == 7, with id indexed, this
        // returns the objects under 7 whether or not they pass the other test.
        if (auto found = candidates(operand, entity)) {
            return found;
        }
    }
    return std::nullopt;
}

std::optional<ObjectList> PendingIndex::comparisonCandidates(
    const Predicate& predicate, const EntityDescription& entity) const {
    if (predicate.kind() != Predicate::Kind::Comparison ||
        predicate.lhs().kind() != Expression::Kind::KeyPath ||
        predicate.rhs().kind() != Expression::Kind::Constant) {
        return std::nullopt;
    }
    const AttributeDescription* attribute = entity.attribute(predicate.lhs().name());
    if (attribute == nullptr || !isIndexedInteger(*attribute)) {
        return std::nullopt;
    }
    std::vector<std::int64_t> wanted;
    const Value& constant = predicate.rhs().value();
    if (predicate.op() == Comparison::Equal) {
        const auto value = integerOf(constant);
        if (!value) {
            return std::nullopt;
        }
        wanted.push_back(*value);
    } else if (predicate.op() == Comparison::In && constant.array() != nullptr) {
        for (const Value& element : *constant.array()) {
            const auto value = integerOf(element);
            if (!value) {
                // A partial answer would miss objects that match through this element.
                return std::nullopt;
            }
            wanted.push_back(*value);
        }
    } else {
        return std::nullopt;
    }
    ObjectList found;
    std::unordered_set<const ManagedObject*> seen;
    for (const std::int64_t value : wanted) {
        const auto [first, last] =
            byValue_.equal_range(Key{entity.index(), attribute->index, value});
        for (auto entry = first; entry != last; ++entry) {
            // An object noted with 5 and later with 7 sits under both values, and IN {5, 7} would
            // otherwise return it twice.
            if (seen.insert(entry->second.get()).second) {
                found.push_back(entry->second);
            }
        }
    }
    return found;
}

}  // namespace orvo::store::detail

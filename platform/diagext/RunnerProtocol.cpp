/*
 * Turns requests and answers into binary property lists and back, for the two sides of the process
 * boundary. encodeRequest() adds the length prefix itself, while decodeRequestBody() expects its
 * reader to have taken it off; answers have no prefix and end where the pipe ends. A malformed
 * whole decodes to nothing, but malformed entries in the item list are merely dropped.
 */
#include "platform/diagext/RunnerProtocol.h"

#include <utility>

#include "platform/core/PropertyList.h"

namespace orvo::diagext::runner {
namespace {

std::optional<std::string> binaryPlist(const Value& value) {
    Result<Data> bytes = PropertyList::write(value, PropertyList::Format::Binary);
    return bytes ? std::optional(std::string(bytes->begin(), bytes->end())) : std::nullopt;
}

Value itemValue(const WireItem& item) {
    Dictionary fields{{"path", Value(item.path)}, {"deleteOnAttach", Value(item.deleteOnAttach)}};
    // An unknown date is left out rather than written as 0, which would read back as 1970.
    if (item.modified) {
        fields.emplace("modified", Value(*item.modified));
    }
    return Value(std::move(fields));
}

// Only the path is required. A date or flag of the wrong type is ignored and keeps its default, so
// the item still counts.
std::optional<WireItem> itemFrom(const Value& value) {
    const Value* path = value.find("path");
    if (!value.isDictionary() || !path || !path->text() || path->text()->empty()) {
        return std::nullopt;
    }
    WireItem item{*path->text(), std::nullopt, false};
    if (const Value* modified = value.find("modified"); modified && modified->isNumber()) {
        item.modified = modified->asReal();
    }
    if (const Value* remove = value.find("deleteOnAttach"); remove && remove->isBool()) {
        item.deleteOnAttach = *remove->asBool();
    }
    return item;
}

}  // namespace

std::optional<std::string> encodeRequest(const Dictionary& parameters) {
    std::optional<std::string> body = binaryPlist(Value(parameters));
    // With the 8-byte prefix the largest request is 61,440 + 8 = 61,448 bytes, below the usual
    // 65,536 of a Linux pipe; the launcher relies on this to write it before a reader exists.
    if (!body || body->size() > kMaxRequestBytes) {
        return std::nullopt;
    }
    std::string framed(8, '\0');
    for (std::size_t i = 0; i < 8; ++i) {
        // Lowest byte first: a body of 300 bytes (0x12C) gives 0x2C, 0x01 and six zero bytes.
        framed[i] = static_cast<char>((body->size() >> (8 * i)) & 0xFF);
    }
    return framed + *body;
}

std::optional<Dictionary> decodeRequestBody(const std::string& body) {
    Result<Value> value = PropertyList::parse(std::string_view(body));
    if (!value || !value->dictionary()) {
        return std::nullopt;
    }
    return *value->dictionary();
}

std::optional<std::string> encodeAnswer(const Answer& answer) {
    // An error wins over items: when errorCode is set, the items are not sent.
    if (answer.errorCode) {
        return binaryPlist(Value(Dictionary{
            {"error", Value(Dictionary{{"code", Value(*answer.errorCode)},
                                       {"description", Value(answer.errorDescription)}})}}));
    }
    Array items;
    for (const WireItem& item : answer.items) {
        items.push_back(itemValue(item));
    }
    return binaryPlist(Value(Dictionary{{"items", Value(std::move(items))}}));
}

std::optional<Answer> decodeAnswer(const std::string& bytes) {
    if (bytes.size() > kMaxAnswerBytes) {
        return std::nullopt;
    }
    Result<Value> value = PropertyList::parse(std::string_view(bytes));
    if (!value || !value->isDictionary()) {
        return std::nullopt;
    }
    Answer answer;
    if (const Value* error = value->find("error"); error && error->isDictionary()) {
        const Value* code = error->find("code");
        const Value* description = error->find("description");
        // A missing or non-integer code becomes 0 instead of staying unset, so the answer still
        // counts as an error.
        answer.errorCode = code ? code->asInteger().value_or(0) : 0;
        answer.errorDescription = description && description->text() ? *description->text() : "";
        return answer;
    }
    const Value* items = value->find("items");
    // The limit applies to the raw array, before unusable entries are dropped.
    if (!items || !items->array() || items->array()->size() > kMaxItems) {
        return std::nullopt;
    }
    for (const Value& entry : *items->array()) {
        if (std::optional<WireItem> item = itemFrom(entry)) {
            answer.items.push_back(std::move(*item));
        }
    }
    return answer;
}

}  // namespace orvo::diagext::runner

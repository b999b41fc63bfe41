/*
 * Converts between property-list bytes and Value by way of a libplist node tree. Reading turns the
 * bytes into a tree, and fromNode() copies it recursively into a Value; writing builds a tree with
 * toNode(), and serialize() turns it into bytes. In both directions one element that cannot be
 * converted fails the whole call. A Node owns the root or a subtree not yet attached, while the
 * plain plist_t values passed around while reading are borrowed from that root.
 */
#include "platform/core/PropertyList.h"

#include <plist/plist.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "platform/core/detail/BinaryPropertyListKeys.h"

namespace orvo {

namespace {

// plist_free releases a node with everything below it, so a Node may hold only a root or a
// detached subtree. Holding a child that is still attached would free it twice.
struct NodeDeleter {
    void operator()(void* node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

Error makeError(std::int64_t code, std::string message) {
    return Error{kPropertyListErrorDomain, code, {{kLocalizedDescriptionKey, std::move(message)}}};
}

// ---- Reading

// The library has one 64-bit integer kind and keeps the sign in a hidden width: 8 bytes for
// signed values, 16 for unsigned ones above the signed range. Only comparing against a node it
// made as signed reveals that width.
Value integerFromNode(plist_t node) {
    std::uint64_t bits = 0;
    plist_get_uint_val(node, &bits);
    // For -1 and for 18446744073709551615 the getter yields the same 64 set bits. Only the first
    // compares equal to this signed copy, so only the first becomes a negative number.
    Node asSigned(plist_new_uint(bits));
    if (plist_compare_node_value(node, asSigned.get())) {
        return Value(static_cast<long long>(bits));
    }
    return Value(static_cast<unsigned long long>(bits));
}

// The library's date getter splits the stored seconds into a truncated whole part and the size
// of the fraction, which loses the sign of a date less than a second before 2001 and rounds
// the rest down to microseconds. Its binary form holds the stored double itself: after the
// 8-byte header, the date marker 0x33 and the big-endian bits.
std::optional<Date> dateFromNode(plist_t node) {
    constexpr std::uint32_t kHeader = 8;
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    std::unique_ptr<char, void (*)(char*)> owned(bytes, plist_to_bin_free);
    // A lone date needs at least 17 bytes: the 8-byte header, the marker and 8 bytes of double.
    if (bytes == nullptr || length < kHeader + 9 ||
        static_cast<std::uint8_t>(bytes[kHeader]) != 0x33) {
        return std::nullopt;
    }
    std::uint64_t bits = 0;
    for (std::uint32_t i = 1; i <= 8; ++i) {
        // The cast to an unsigned byte matters: a negative char would be sign-extended and
        // overwrite the bytes already shifted in.
        bits = bits << 8 | static_cast<std::uint8_t>(bytes[kHeader + i]);
    }
    return Date::fromReferenceDate(std::bit_cast<double>(bits));
}

std::optional<Value> fromNode(plist_t node);

std::optional<Value> arrayFromNode(plist_t node) {
    Array array;
    std::uint32_t size = plist_array_get_size(node);
    array.reserve(size);
    for (std::uint32_t i = 0; i < size; ++i) {
        auto element = fromNode(plist_array_get_item(node, i));
        // One unsupported element rejects the whole array rather than leaving a gap that would
        // shift the later indexes.
        if (!element) {
            return std::nullopt;
        }
        array.push_back(std::move(*element));
    }
    return Value(std::move(array));
}

std::optional<Value> dictionaryFromNode(plist_t node) {
    Dictionary dictionary;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(node, &iter);
    // The caller owns the iterator and each key the library hands out, and both are released with
    // free. The member nodes stay with the dictionary and must not be freed here.
    std::unique_ptr<void, void (*)(void*)> ownedIter(iter, std::free);
    for (std::uint32_t remaining = plist_dict_get_size(node); remaining > 0; --remaining) {
        char* key = nullptr;
        plist_t member = nullptr;
        plist_dict_next_item(node, iter, &key, &member);
        std::unique_ptr<char, void (*)(void*)> ownedKey(key, std::free);
        std::optional<Value> value;
        if (member != nullptr) {
            value = fromNode(member);
        }
        if (!value || key == nullptr) {
            return std::nullopt;
        }
        // The key is copied into the dictionary before ownedKey frees it. If a key comes up twice,
        // the later value replaces the earlier one.
        dictionary.insert_or_assign(key, std::move(*value));
    }
    return std::optional<Value>(std::in_place, std::move(dictionary));
}

std::optional<Value> textFromNode(plist_t node) {
    std::uint64_t length = 0;
    // The pointer belongs to the node, so the text is copied, by its length rather than up to a
    // terminator.
    const char* text = plist_get_string_ptr(node, &length);
    return Value(std::string(text, length));
}

std::optional<Value> dataFromNode(plist_t node) {
    std::uint64_t length = 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(plist_get_data_ptr(node, &length));
    return Value(Data(bytes, bytes + length));
}

// Picks the converter for the node's kind and recurses through the array and dictionary
// converters. An empty result travels up through each level, and parse() turns it into an error.
std::optional<Value> fromNode(plist_t node) {
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return Value(b != 0);
        }
        case PLIST_UINT:
            return integerFromNode(node);
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return Value(d);
        }
        case PLIST_STRING:
            return textFromNode(node);
        case PLIST_DATA:
            return dataFromNode(node);
        case PLIST_DATE: {
            auto date = dateFromNode(node);
            return date ? std::optional<Value>(*date) : std::nullopt;
        }
        case PLIST_ARRAY:
            return arrayFromNode(node);
        case PLIST_DICT:
            return dictionaryFromNode(node);
        default:
            return std::nullopt;  // UIDs, and kinds the library reports for broken trees
    }
}

// ---- Writing

Node toNode(const Value& value, Error& error);

// The C interface only makes signed-width integers; the XML reader gives an unsigned number
// above the signed range its unsigned width.
Node unsignedNode(std::uint64_t u) {
    std::string xml = "<plist version=\"1.0\"><integer>" + std::to_string(u) + "</integer></plist>";
    plist_t node = nullptr;
    plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &node);
    return Node(node);
}

Node dateNode(const Date& date, Error& error) {
    double seconds = date.secondsSinceReferenceDate();
    // Rounding down, not toward zero, keeps the fraction non-negative: -0.25 becomes whole -1 and
    // 750000 microseconds.
    double whole = std::floor(seconds);
    double micros = std::round((seconds - whole) * 1e6);
    // A fraction just under one second can round up to a full million, which is carried into the
    // seconds: 1.9999999 becomes 2 and 0.
    if (micros >= 1e6) {
        whole += 1;
        micros = 0;
    }
    // The test is written as a negated range so that NaN, for which both comparisons are false, is
    // refused too. It follows the carry, so a second pushed past the 32-bit limit is caught before
    // the cast.
    if (!(whole >= std::numeric_limits<std::int32_t>::min() &&
          whole <= std::numeric_limits<std::int32_t>::max())) {
        error = makeError(2, "A property list cannot hold a date this far from 2001");
        return nullptr;
    }
    return Node(
        plist_new_date(static_cast<std::int32_t>(whole), static_cast<std::int32_t>(micros)));
}

Node arrayNode(const Array& array, Error& error) {
    Node node(plist_new_array());
    for (const Value& element : array) {
        Node child = toNode(element, error);
        if (!child) {
            return nullptr;
        }
        // Appending hands the child to the array, so release() must give it up. If a later element
        // fails, node frees the array with the children attached so far.
        plist_array_append_item(node.get(), child.release());
    }
    return node;
}

Node dictionaryNode(const Dictionary& dictionary, Error& error) {
    Node node(plist_new_dict());
    for (const auto& [key, member] : dictionary) {
        Node child = toNode(member, error);
        if (!child) {
            return nullptr;
        }
        // As with arrays, the dictionary takes over the released child.
        plist_dict_set_item(node.get(), key.c_str(), child.release());
    }
    return node;
}

Node dataNode(const Data& data) {
    static const char kEmpty = 0;
    // data() of an empty vector may be null, so an empty value passes the address of a static byte
    // with length 0.
    const char* bytes = data.empty() ? &kEmpty : reinterpret_cast<const char*>(data.data());
    return Node(plist_new_data(bytes, data.size()));
}

// Builds a detached tree for the value, or returns null after an unsupported kind anywhere below
// it. A null result passes unchanged through the container builders up to write().
Node toNode(const Value& value, Error& error) {
    switch (value.kind()) {
        case Value::Kind::Null:
            error = makeError(2, "A property list cannot hold null");
            return nullptr;
        case Value::Kind::Bool:
            return Node(plist_new_bool(*value.asBool() ? 1 : 0));
        case Value::Kind::Integer:
            // The cast keeps the two's complement bits, and the library stores them at signed
            // width, so -1 is read back as -1 by integerFromNode().
            return Node(plist_new_uint(static_cast<std::uint64_t>(*value.asInteger())));
        case Value::Kind::Unsigned:
            return unsignedNode(*value.unsignedValue());
        case Value::Kind::Real:
            return Node(plist_new_real(*value.asReal()));
        case Value::Kind::Text:
            return Node(plist_new_string(value.text()->c_str()));
        case Value::Kind::Data:
            return dataNode(*value.data());
        case Value::Kind::Date:
            return dateNode(*value.date(), error);
        case Value::Kind::Array:
            return arrayNode(*value.array(), error);
        case Value::Kind::Dictionary:
            return dictionaryNode(*value.dictionary(), error);
    }
    return nullptr;
}

Data serialize(plist_t root, PropertyList::Format format) {
    char* bytes = nullptr;
    std::uint32_t length = 0;
    if (format == PropertyList::Format::Xml) {
        plist_to_xml(root, &bytes, &length);
    } else {
        plist_to_bin(root, &bytes, &length);
    }
    // Each output format has its own release function, so the deleter must follow the same choice
    // as the call above. The bytes are copied into the result before it runs.
    std::unique_ptr<char, void (*)(char*)> owned(
        bytes, format == PropertyList::Format::Xml ? plist_to_xml_free : plist_to_bin_free);
    const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes);
    return bytes == nullptr ? Data() : Data(begin, begin + length);
}

}  // namespace

Result<Value> PropertyList::parse(const Data& bytes) {
    return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Result<Value> PropertyList::parse(std::string_view bytes) {
    // This looks at the raw bytes before the library does, because dictionaryFromNode() receives
    // keys as C strings, where a NUL would cut the key short.
    if (detail::BinaryPropertyListKeys::holdNul(bytes)) {
        return makeError(1, "The property list has a dictionary key holding NUL");
    }
    plist_t root = nullptr;
    // The library takes a 32-bit length, and a larger size would wrap in the cast and parse only
    // part of the input. Empty or oversized input leaves root null and ends in the error below.
    if (!bytes.empty() && bytes.size() <= std::numeric_limits<std::uint32_t>::max()) {
        plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    }
    // Owns the tree for every return below. The Value is built from copies and does not depend on
    // it afterwards.
    Node owned(root);
    if (root == nullptr) {
        return makeError(1, "The data is not a property list");
    }
    auto value = fromNode(root);
    if (!value) {
        return makeError(1, "The property list holds a value of an unsupported kind");
    }
    return std::move(*value);
}

Result<Data> PropertyList::write(const Value& value, Format format) {
    Error failure;
    Node root = toNode(value, failure);
    if (!root) {
        return failure;
    }
    Data bytes = serialize(root.get(), format);
    // serialize() reports a library failure as empty bytes, which cannot be mistaken for output
    // since no property list is zero bytes long.
    if (bytes.empty()) {
        return makeError(2, "The property list could not be written");
    }
    return bytes;
}

}  // namespace orvo

/*
 * Turns JSON text into a Value tree through parser events, and a Value tree back into text through
 * an nlohmann tree. On reading, ValueBuilder keeps a stack of unfinished containers; a finished
 * value goes through add() into the innermost container or, when none is open, into result. A
 * callback that returns false stops the parser, and parse() then hands out the error the builder
 * stored. On writing, toJson() recurses through arrays and dictionaries, and dump() prints the
 * outcome.
 */
#include "platform/core/Json.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

namespace orvo {

namespace {

using nlohmann::json;

// The offset of the first container opened deeper than Json::kMaxDepth, counting only brackets
// outside strings; the text up to it is known to be valid.
std::size_t offsetOfFirstTooDeep(std::string_view text) {
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The character after a backslash is passed over, so an escaped quote does not end the
        // string and a bracket after it is not counted.
        if (escaped) {
            escaped = false;
        } else if (inString) {
            escaped = c == '\\';
            inString = c != '"';
        } else if (c == '"') {
            inString = true;
        } else if ((c == '[' || c == '{') && ++depth > Json::kMaxDepth) {
            return i;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return text.size();
}

Error parseError(std::int64_t offset, const std::string& reason) {
    return Error{kJsonErrorDomain,
                 1,
                 {{kLocalizedDescriptionKey,
                   "JSON text is not valid at byte " + std::to_string(offset) + ": " + reason},
                  {kJsonErrorOffsetKey, offset}}};
}

// Builds a Value straight from the parser's events, so that every number keeps the kind the
// parser saw (nlohmann's own tree would do the same, but this skips the second copy).
class ValueBuilder : public nlohmann::json_sax<json> {
public:
    explicit ValueBuilder(std::string_view text) : text_(text) {}

    std::optional<Value> result;
    std::optional<Error> error;

    bool null() override { return add(Value()); }
    bool boolean(bool b) override { return add(Value(b)); }
    bool number_integer(number_integer_t i) override { return add(Value(std::int64_t{i})); }
    // The parser reports integer literals without a minus sign here, 5 as well as
    // 18446744073709551615, so the choice between Integer and Unsigned is left to Value's
    // constructor.
    bool number_unsigned(number_unsigned_t u) override {
        return add(Value(static_cast<unsigned long long>(u)));
    }
    bool number_float(number_float_t d, const string_t&) override { return add(Value(d)); }
    bool string(string_t& s) override { return add(Value(std::move(s))); }
    bool binary(binary_t&) override { return false; }  // not produced by JSON text

    bool start_object(std::size_t) override { return open(Value(Dictionary{})); }
    bool key(string_t& k) override {
        keys_.push_back(std::move(k));
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Value(Array{})); }
    bool end_array() override { return close(); }

    // In "[1,]" the parser stops at the closing bracket with position 4, which gives offset 3; in
    // "[1" the end counts as a read byte, so position 3 gives offset 2, the text's length.
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& ex) override {
        // position counts the bytes read, the offending one included.
        auto offset = static_cast<std::int64_t>(position > 0 ? position - 1 : 0);
        std::string reason = ex.what();
        // Drops the library's bracketed exception name and number, leaving the plain reason.
        if (auto end = reason.find("] "); end != std::string::npos) {
            reason.erase(0, end + 2);
        }
        error = parseError(offset, reason);
        return false;
    }

private:
    std::string_view text_;
    std::vector<Value> open_;        // containers being filled, innermost last
    std::vector<std::string> keys_;  // pending member name of each open dictionary

    // A dictionary's key stays pending while its value is built: in {"a":{"b":1}} keys_ holds a
    // and b, the 1 takes b, and closing the inner dictionary takes a.
    bool add(Value value) {
        if (open_.empty()) {
            result = std::move(value);
        } else if (Array* array = open_.back().array()) {
            array->push_back(std::move(value));
        } else {
            open_.back().dictionary()->insert_or_assign(std::move(keys_.back()), std::move(value));
            keys_.pop_back();
        }
        return true;
    }

    bool open(Value container) {
        // The test comes before the push, so 512 open containers are allowed and the 513th is
        // refused. Start events carry no position, hence the second scan of the text.
        if (open_.size() >= Json::kMaxDepth) {
            const auto offset = static_cast<std::int64_t>(offsetOfFirstTooDeep(text_));
            error = parseError(offset, "nested deeper than " + std::to_string(Json::kMaxDepth) +
                                           " arrays and objects");
            return false;
        }
        open_.push_back(std::move(container));
        return true;
    }

    bool close() {
        // The container leaves the stack before add() runs, so that add() sees its parent, or an
        // empty stack for the outermost one.
        Value done = std::move(open_.back());
        open_.pop_back();
        return add(std::move(done));
    }
};

std::string base64(const Data& data) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < data.size(); i += 3) {
        std::size_t count = std::min<std::size_t>(3, data.size() - i);
        std::uint32_t group = std::uint32_t{data[i]} << 16;
        if (count > 1) {
            group |= std::uint32_t{data[i + 1]} << 8;
        }
        if (count > 2) {
            group |= data[i + 2];
        }
        for (std::size_t k = 0; k < 4; ++k) {
            // A group of count bytes fills count + 1 digits and the rest is padding: the single
            // byte 0x4D gives group 0x4D0000, digits 19 and 16, and so "TQ==".
            out += k <= count ? kAlphabet[(group >> (18 - 6 * k)) & 0x3f] : '=';
        }
    }
    return out;
}

json toJson(const Value& value);

json arrayToJson(const Array& array) {
    json out = json::array();
    for (const Value& element : array) {
        out.push_back(toJson(element));
    }
    return out;
}

json dictionaryToJson(const Dictionary& dictionary) {
    json out = json::object();
    for (const auto& [key, member] : dictionary) {
        out[key] = toJson(member);
    }
    return out;
}

json toJson(const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Null:
            return nullptr;
        case Value::Kind::Bool:
            return *value.asBool();
        case Value::Kind::Integer:
            return *value.asInteger();
        case Value::Kind::Unsigned:
            return *value.unsignedValue();
        case Value::Kind::Real:
            return *value.asReal();  // nlohmann writes a non-finite number as null
        case Value::Kind::Text:
            return *value.text();
        case Value::Kind::Data:
            return base64(*value.data());
        case Value::Kind::Date:
            return value.date()->secondsSince1970();
        case Value::Kind::Array:
            return arrayToJson(*value.array());
        case Value::Kind::Dictionary:
            return dictionaryToJson(*value.dictionary());
    }
    return nullptr;
}

}  // namespace

Result<Value> Json::parse(std::string_view text) {
    ValueBuilder builder(text);
    // A result alone is not enough: for "1 2" the builder already holds 1 when the parser meets
    // the trailing text and fails.
    if (json::sax_parse(text, &builder) && builder.result) {
        return std::move(*builder.result);
    }
    return builder.error ? std::move(*builder.error) : parseError(0, "not JSON text");
}

std::string Json::write(const Value& value, Options options) {
    // The replace handler keeps dump() from throwing on text that is not valid UTF-8; the false
    // before it leaves non-ASCII characters unescaped.
    return toJson(value).dump(options.pretty ? 2 : -1, ' ', false, json::error_handler_t::replace);
}

}  // namespace orvo

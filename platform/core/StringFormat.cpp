/*
 * Formats printf-style text from typed arguments instead of C varargs. Formatter walks the format
 * string, copies plain characters, and parses each directive into a Conversion; appendConversion()
 * then coerces the next argument to what the letter asks for, whatever type it was given as.
 * Numbers and pointers are finally rendered by snprintf with a rebuilt format whose type is known
 * to fit, and text is padded by hand. Arguments are consumed strictly left to right, including
 * those taken by '*'.
 */
#include "platform/core/StringFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace orvo {

namespace {

// Upper limit for width and precision, from digits or from '*'. It bounds the padding one
// directive can ask for and keeps the values well inside int.
constexpr int kMaxField = 4096;

enum class Length { None, Char, Short, Wide };

// One parsed directive. An absent precision differs from 0: with %s the first prints the whole
// text, the second none of it.
struct Conversion {
    std::string flags;
    std::optional<int> width;
    std::optional<int> precision;
    Length length = Length::None;
    char conversion = 0;
};

// Merges several lambdas into one callable, so std::visit picks the lambda that fits the stored
// type.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Casting a double outside the target range is undefined, so the ends are clamped first. 2^63
// itself does not fit and is caught by >=, while -2^63 does fit and passes the strict comparison.
std::int64_t saturated(double d) {
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (std::isnan(d)) {
        return 0;
    }
    if (d >= kLimit) {
        return INT64_MAX;
    }
    return d < -kLimit ? INT64_MIN : static_cast<std::int64_t>(d);
}

std::uint64_t saturatedUnsigned(double d) {
    constexpr double kLimit = 18446744073709551616.0;  // 2^64
    // Negative values take the signed route and wrap as in two's complement: -1.0 becomes
    // 18446744073709551615. NaN becomes 0.
    if (d < 0 || std::isnan(d)) {
        return static_cast<std::uint64_t>(saturated(d));
    }
    return d >= kLimit ? UINT64_MAX : static_cast<std::uint64_t>(d);
}

std::string_view trimmedStart(std::string_view text) {
    auto start = text.find_first_not_of(" \t\n");
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

// Reads the number at the start of the text and ignores the rest: " 42abc" gives 42. from_chars
// leaves result at 0 when there is no number or it does not fit.
std::int64_t leadingInteger(std::string_view text) {
    text = trimmedStart(text);
    std::int64_t result = 0;
    std::from_chars(text.data(), text.data() + text.size(), result);
    return result;
}

double leadingReal(std::string_view text) {
    text = trimmedStart(text);
    double result = 0;
    std::from_chars(text.data(), text.data() + text.size(), result);
    return result;
}

std::int64_t valueInteger(const Value& v) {
    // A value above the signed range keeps its bits and turns negative here; unsignedOf() casts it
    // back to the original number.
    if (auto u = v.unsignedValue()) {
        return static_cast<std::int64_t>(*u);
    }
    if (auto i = v.asInteger()) {
        return *i;
    }
    return v.isText() ? leadingInteger(*v.text()) : saturated(v.asReal().value_or(0));
}

double valueReal(const Value& v) {
    if (auto d = v.asReal()) {
        return *d;
    }
    return v.isText() ? leadingReal(*v.text()) : 0;
}

// Gives any argument a 64-bit integer form: doubles saturate, text is parsed, a pointer gives its
// address and an Error its code. Unsigned numbers keep their bits, so callers that need the true
// magnitude must cast back or handle them first.
std::int64_t integerOf(const FormatArgument& arg) {
    return std::visit(Overloaded{
                          [](const FormatArgument::Signed& s) { return s.value; },
                          [](std::uint64_t u) { return static_cast<std::int64_t>(u); },
                          [](double d) { return saturated(d); },
                          [](std::string_view t) { return leadingInteger(t); },
                          [](const void* p) {
                              return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p));
                          },
                          [](const Value* v) { return valueInteger(*v); },
                          [](const Error* e) { return e->code; },
                      },
                      arg.storage());
}

// Applies hh and h by cutting to 8 or 16 bits: 200 with hh becomes -56. Without a modifier all 64
// bits stay, so a plain %d does not cut a large value to int.
std::int64_t narrowedSigned(std::int64_t v, Length length) {
    if (length == Length::Char) {
        return static_cast<std::int8_t>(v);
    }
    return length == Length::Short ? static_cast<std::int16_t>(v) : v;
}

std::uint64_t narrowedUnsigned(std::uint64_t v, Length length) {
    if (length == Length::Char) {
        return static_cast<std::uint8_t>(v);
    }
    return length == Length::Short ? static_cast<std::uint16_t>(v) : v;
}

// A negative signed argument shows its two's complement at the width printf would use: the
// length modifier's, or else the argument's own type promoted to at least int.
std::uint64_t unsignedOf(const FormatArgument& arg, Length length) {
    if (const auto* s = std::get_if<FormatArgument::Signed>(&arg.storage())) {
        auto bits = static_cast<std::uint64_t>(s->value);
        std::size_t size = length == Length::Wide ? 8 : std::max<std::size_t>(s->size, 4);
        // With -1 stored as a 2-byte type, size becomes 4 and the mask leaves 4294967295; with a
        // wide modifier it is 18446744073709551615. Size 8 needs its own branch because shifting
        // by 64 bits is undefined.
        std::uint64_t mask = size >= 8 ? UINT64_MAX : (std::uint64_t{1} << size * 8) - 1;
        return narrowedUnsigned(bits & mask, length);
    }
    // Doubles are handled before integerOf(), which would cap them at the signed maximum: 1e19
    // fits in 64 unsigned bits but not in 63.
    if (const double* d = std::get_if<double>(&arg.storage())) {
        return narrowedUnsigned(saturatedUnsigned(*d), length);
    }
    return narrowedUnsigned(static_cast<std::uint64_t>(integerOf(arg)), length);
}

// Unsigned numbers have their own case because integerOf() would make the large ones negative. The
// generic lambda takes only the types no other lambda names, since an equally good non-template
// overload wins.
double realOf(const FormatArgument& arg) {
    return std::visit(Overloaded{
                          [](double d) { return d; },
                          [](std::uint64_t u) { return static_cast<double>(u); },
                          [](std::string_view t) { return leadingReal(t); },
                          [](const Value* v) { return valueReal(*v); },
                          [&arg](const auto&) { return static_cast<double>(integerOf(arg)); },
                      },
                      arg.storage());
}

// Text, Value and Error arguments give their own address; the remaining types are shown as if the
// number were an address.
const void* pointerOf(const FormatArgument& arg) {
    return std::visit(Overloaded{
                          [](const void* p) { return p; },
                          [](std::string_view t) { return static_cast<const void*>(t.data()); },
                          [](const Value* v) { return static_cast<const void*>(v); },
                          [](const Error* e) { return static_cast<const void*>(e); },
                          [&arg](const auto&) {
                              return reinterpret_cast<const void*>(
                                  static_cast<std::uintptr_t>(unsignedOf(arg, Length::Wide)));
                          },
                      },
                      arg.storage());
}

// Measures with a first snprintf, then writes in place. The value goes through varargs unchecked,
// so each caller must cast it to exactly the type its format names.
template <typename T>
void appendPrintf(std::string& out, const std::string& format, T value) {
    int size = std::snprintf(nullptr, 0, format.c_str(), value);
    if (size <= 0) {
        return;
    }
    std::size_t start = out.size();
    // snprintf also writes a terminating NUL, so the string grows by one extra byte that the last
    // resize drops.
    out.resize(start + static_cast<std::size_t>(size) + 1);
    std::snprintf(out.data() + start, static_cast<std::size_t>(size) + 1, format.c_str(), value);
    out.resize(start + static_cast<std::size_t>(size));
}

// The text form used by %s and %@. A plain double goes through Value so that it reads the same as
// a Value holding that number.
std::string textOf(const FormatArgument& arg) {
    return std::visit(Overloaded{
                          [](const FormatArgument::Signed& s) { return std::to_string(s.value); },
                          [](std::uint64_t u) { return std::to_string(u); },
                          [](double d) { return Value(d).description(); },
                          [](std::string_view t) { return std::string(t); },
                          [](const void* p) {
                              std::string out;
                              appendPrintf(out, "%p", p);
                              return out;
                          },
                          [](const Value* v) { return v->description(); },
                          [](const Error* e) { return e->description(); },
                      },
                      arg.storage());
}

bool isText(const FormatArgument& arg) {
    if (std::holds_alternative<std::string_view>(arg.storage())) {
        return true;
    }
    const auto* value = std::get_if<const Value*>(&arg.storage());
    return value != nullptr && (*value)->isText();
}

// The printf conversion for one conversion: the flags that conversion accepts, width, precision.
std::string printfConversion(const Conversion& conversion, std::string_view allowedFlags,
                             std::string_view suffix) {
    std::string out = "%";
    for (char flag : conversion.flags) {
        if (allowedFlags.find(flag) != std::string_view::npos) {
            out += flag;
        }
    }
    if (conversion.width) {
        out += std::to_string(*conversion.width);
    }
    if (conversion.precision) {
        out += '.' + std::to_string(*conversion.precision);
    }
    out += suffix;
    return out;
}

// Pads without printf, so text needs no terminator and may contain NUL. Precision and width count
// bytes: "hello" with %8.3s becomes five spaces and "hel". Only the '-' flag has an effect here.
void appendPadded(std::string& out, std::string_view text, const Conversion& conversion) {
    if (conversion.precision && text.size() > static_cast<std::size_t>(*conversion.precision)) {
        text = text.substr(0, static_cast<std::size_t>(*conversion.precision));
    }
    std::size_t width = static_cast<std::size_t>(conversion.width.value_or(0));
    std::size_t padding = width > text.size() ? width - text.size() : 0;
    bool left = conversion.flags.find('-') != std::string::npos;
    if (!left) {
        out.append(padding, ' ');
    }
    out += text;
    if (left) {
        out.append(padding, ' ');
    }
}

void appendCharacter(std::string& out, const Conversion& conversion, const FormatArgument& arg) {
    // Text given to %c shows its first byte, by way of precision 1; empty text leaves just the
    // padding.
    if (isText(arg)) {
        Conversion first = conversion;
        first.precision = 1;
        appendPadded(out, textOf(arg), first);
        return;
    }
    // A number is cut to one byte, so 321 prints as 'A' (65). Precision is left out of the rebuilt
    // conversion.
    appendPrintf(
        out,
        printfConversion(Conversion{conversion.flags, conversion.width, {}, {}, 'c'}, "-", "c"),
        static_cast<int>(static_cast<unsigned char>(integerOf(arg))));
}

void appendConversion(std::string& out, const Conversion& conversion, const FormatArgument& arg) {
    switch (conversion.conversion) {
        case 'd':
        case 'i':
            // The rebuilt format always says ll and the value is always widened to match. The
            // directive's own length modifier acts only through the narrowing beforehand.
            appendPrintf(out, printfConversion(conversion, "-+ 0", "lld"),
                         static_cast<long long>(narrowedSigned(integerOf(arg), conversion.length)));
            break;
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            appendPrintf(
                out, printfConversion(conversion, "-#0", std::string("ll") + conversion.conversion),
                static_cast<unsigned long long>(unsignedOf(arg, conversion.length)));
            break;
        case 'c':
            appendCharacter(out, conversion, arg);
            break;
        case 's':
        case '@':
            appendPadded(out, textOf(arg), conversion);
            break;
        case 'p':
            // Only '-' and a width are kept, the options printf defines for %p.
            appendPrintf(out,
                         printfConversion(
                             Conversion{conversion.flags, conversion.width, {}, {}, 'p'}, "-", "p"),
                         pointerOf(arg));
            break;
        default:  // the real conversions f F e E g G a A
            appendPrintf(
                out, printfConversion(conversion, "-+ #0", std::string(1, conversion.conversion)),
                realOf(arg));
            break;
    }
}

// A cursor over one format string and its arguments, good for a single run() since that moves the
// output away. It refers to the caller's argument array without owning it, so it must not outlive
// the call.
class Formatter {
public:
    Formatter(const char* format, std::initializer_list<FormatArgument> arguments)
        : p_(format != nullptr ? format : ""), arguments_(arguments) {}

    std::string run() {
        while (*p_ != '\0') {
            if (*p_ == '%') {
                directive();
            } else {
                out_ += *p_++;
            }
        }
        return std::move(out_);
    }

private:
    const char* p_;
    std::initializer_list<FormatArgument> arguments_;
    std::size_t next_ = 0;
    std::string out_;

    // Hands out the next argument, or null once they are used up; next_ then stays at the end.
    const FormatArgument* take() {
        return next_ < arguments_.size() ? arguments_.begin() + next_++ : nullptr;
    }

    int number() {
        long long value = 0;
        while (*p_ >= '0' && *p_ <= '9') {
            // Capping after each digit keeps a long run of digits from overflowing: 99999 stops at
            // 4096. With no digits the result is 0, which is what "%.f" means by its bare dot.
            value = std::min<long long>(value * 10 + (*p_++ - '0'), kMaxField);
        }
        return static_cast<int>(value);
    }

    // Expects p_ on the '*' and uses up one argument, ahead of the one to be printed. With none
    // left, the field counts as not given.
    std::optional<int> starArgument() {
        ++p_;
        const FormatArgument* arg = take();
        if (arg == nullptr) {
            return std::nullopt;
        }
        return static_cast<int>(std::clamp<std::int64_t>(integerOf(*arg), -kMaxField, kMaxField));
    }

    void width(Conversion& conversion) {
        if (*p_ == '*') {
            conversion.width = starArgument();
            // A negative '*' width means left alignment: -8 acts like the flag '-' with width 8.
            if (conversion.width && *conversion.width < 0) {
                conversion.flags += '-';
                conversion.width = -*conversion.width;
            }
        } else if (*p_ >= '0' && *p_ <= '9') {
            conversion.width = number();
        }
    }

    void precision(Conversion& conversion) {
        if (*p_ != '.') {
            return;
        }
        ++p_;
        if (*p_ == '*') {
            conversion.precision = starArgument();
            if (conversion.precision && *conversion.precision < 0) {
                conversion.precision.reset();  // a negative precision counts as none
            }
        } else {
            conversion.precision = number();
        }
    }

    void length(Conversion& conversion) {
        if (*p_ == 'h') {
            ++p_;
            conversion.length = Length::Short;
            if (*p_ == 'h') {
                ++p_;
                conversion.length = Length::Char;
            }
            return;
        }
        // Takes a whole run of these letters, so "l" and "ll" end up the same: integers are
        // already held in 64 bits.
        while (*p_ != '\0' && std::strchr("lqjztL", *p_) != nullptr) {
            ++p_;
            conversion.length = Length::Wide;
        }
    }

    // Parses in printf's fixed order: flags, width, precision, length, letter. Flags must go
    // first, so that the 0 in "%05d" is taken as a flag and the width is 5. start marks the '%',
    // for directives that are copied out unchanged.
    void directive() {
        const char* start = p_++;
        Conversion conversion;
        // strchr also finds the terminating NUL, so the end of the string has to be ruled out
        // first.
        while (*p_ != '\0' && std::strchr("-+ #0", *p_) != nullptr) {
            conversion.flags += *p_++;
        }
        width(conversion);
        precision(conversion);
        length(conversion);
        conversion.conversion = *p_;
        if (conversion.conversion == '\0') {
            out_.append(start, p_);  // an unfinished directive at the end stays as written
            return;
        }
        ++p_;
        // "%%" takes no argument of its own, and an unknown letter is copied as written without
        // taking one. A known conversion with no argument left prints nothing.
        if (conversion.conversion == '%') {
            out_ += '%';
        } else if (std::strchr("diouxXcsfFeEgGaAp@", conversion.conversion) == nullptr) {
            out_.append(start, p_);
        } else if (const FormatArgument* arg = take()) {
            appendConversion(out_, conversion, *arg);
        }
    }
};

}  // namespace

// The Formatter is a temporary that finishes within this call, while the argument array is still
// alive. A null format gives empty text.
std::string formatArguments(const char* format, std::initializer_list<FormatArgument> arguments) {
    return Formatter(format, arguments).run();
}

}  // namespace orvo

// orvo::formatString: printf-style formatting into a std::string, plus "%@" for descriptions.
//
// The conversions d i u o x X c s f F e E g G a A p and %% follow printf, with the flags
// - + blank # 0, a width and a precision (digits, or '*' to read an int from the next argument)
// and the length modifiers hh h l ll q j z t L. hh and h narrow the number as printf does; the
// others only say the argument is wide, and every argument is taken at its own width anyway.
// "%@" writes an argument's text: a text as it is, a Value or an Error as its description(),
// a number in decimal (a bool is the integer 1 or 0).
//
// Arguments are read safely: a missing argument prints nothing for its conversion, surplus
// arguments are ignored, and an argument of another kind than its conversion wants is converted
// (a number's text for s and @, a text's leading number for the numeric conversions, 0 when
// there is none; a real's truncated value for the integer ones). An unknown conversion is copied
// as it stands. Widths and precisions above 4096 are cut down to 4096.
//
// Stateless; call from any thread. FormatArgument only points at texts, Values and Errors, so it
// must not outlive the call it is made for; formatString() guarantees that.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/core/Error.h"
#include "platform/core/Value.h"

namespace orvo {

class FormatArgument {
public:
    struct Signed {
        std::int64_t value;
        std::size_t size;  // bytes of the argument's own type, for %x and %u of negatives
    };
    using Storage = std::variant<Signed, std::uint64_t, double, std::string_view, const void*,
                                 const Value*, const Error*>;

    FormatArgument(bool b) : storage_(Signed{b ? 1 : 0, sizeof(int)}) {}
    template <std::signed_integral T>
    FormatArgument(T i) : storage_(Signed{i, sizeof(T)}) {}
    template <std::unsigned_integral T>
    FormatArgument(T u) : storage_(std::uint64_t{u}) {}
    FormatArgument(double d) : storage_(d) {}
    FormatArgument(const char* s) : storage_(std::string_view(s != nullptr ? s : "(null)")) {}
    FormatArgument(const std::string& s) : storage_(std::string_view(s)) {}
    FormatArgument(std::string_view s) : storage_(s) {}
    FormatArgument(const Value& v) : storage_(&v) {}
    FormatArgument(const Error& e) : storage_(&e) {}
    FormatArgument(std::nullptr_t) : storage_(static_cast<const void*>(nullptr)) {}
    template <typename T>
    requires(!std::is_same_v<std::remove_cv_t<T>, char>) FormatArgument(T* p)
        : storage_(static_cast<const void*>(p)) {}

    const Storage& storage() const { return storage_; }

private:
    Storage storage_;
};

// The non-template core of formatString().
std::string formatArguments(const char* format, std::initializer_list<FormatArgument> arguments);

template <typename... Args>
std::string formatString(const char* format, Args&&... args) {
    return formatArguments(format, {FormatArgument(std::forward<Args>(args))...});
}

}  // namespace orvo

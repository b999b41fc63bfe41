// orvo::NaturalOrder: compares names as people sort them in the current locale.
//
// compare() orders by the collation rules of Locale::currentIdentifier() (ICU), with runs of
// decimal digits compared by their numeric value ("File 2" before "File 10") and letter case
// significant ("file" and "File" are not equal; case decides only between names that are
// otherwise the same). Names that the locale cannot tell apart compare equal.
//
// Thread-safe (each thread keeps its own collator for the locale in force); never fails: if ICU
// cannot make a collator, the names are compared byte by byte.
#pragma once

#include <compare>
#include <string_view>

namespace orvo {

class NaturalOrder {
public:
    static std::weak_ordering compare(std::string_view a, std::string_view b);
    static bool less(std::string_view a, std::string_view b) { return compare(a, b) < 0; }
};

}  // namespace orvo

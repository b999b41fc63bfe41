// The string tables' data files as the build compiles them in: for each table its identifier
// ("fr_CA") and the bytes of its file "strings/<identifier>.strings" (UTF-8). See HXMStringTables.h
// for the format.
#pragma once

#include <cstddef>

struct HXMStringTableFile {
    const char* identifier;
    const unsigned char* bytes;
    std::size_t length;
};

extern const HXMStringTableFile kHXMStringTableFiles[];
extern const std::size_t kHXMStringTableFileCount;

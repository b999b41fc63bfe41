// QVKJSONFields: the fields an importer reads from one JSON object, found in one ordered walk over
// the object's entries instead of one look-up per field.
//
//   constexpr QVKJSONKeys<3> kKeys({"id", "tat", "text"});  // in byte order, each once
//   const QVKJSONFields fields(object, kKeys);
//   const orvo::Value* text = fields[2];  // what object.find("text") gives
//
// A field is a null pointer for an absent key (and for every key when the value is not an
// object), a present JSON null otherwise, as with Value::find. The keys are checked when the
// program is compiled: unsorted or repeated keys do not compile. The pointers point into the
// object, which must outlive the fields. Pure, safe from any queue.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/core/Value.h"

template <std::size_t N>
struct QVKJSONKeys {
    consteval explicit QVKJSONKeys(const std::array<std::string_view, N>& sorted) : keys(sorted) {
        for (std::size_t i = 1; i < N; ++i) {
            if (!(keys[i - 1] < keys[i])) {
                throw "the keys of QVKJSONKeys must be sorted and distinct";  // stops compilation
            }
        }
    }
    std::array<std::string_view, N> keys;
};

template <std::size_t N>
class QVKJSONFields {
public:
    QVKJSONFields(const orvo::Value& object, const QVKJSONKeys<N>& wanted) {
        values_.fill(nullptr);
        const orvo::Dictionary* entries = object.dictionary();
        if (entries == nullptr) {
            return;
        }
        // Both the entries and the keys are in byte order: one step of either per comparison.
        std::size_t next = 0;
        for (auto entry = entries->begin(); entry != entries->end() && next < N;) {
            const int order = std::string_view(entry->first).compare(wanted.keys[next]);
            if (order < 0) {
                ++entry;
                continue;
            }
            if (order == 0) {
                values_[next] = &entry->second;
                ++entry;
            }
            ++next;
        }
    }

    const orvo::Value* operator[](std::size_t index) const { return values_[index]; }

private:
    std::array<const orvo::Value*, N> values_;
};

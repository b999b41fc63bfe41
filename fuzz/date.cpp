// The portal's date texts: the formatter the mapper uses, and the mapper's own reading.
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/import/QVKJSONEncoding.h"
#include "platform/core/DateFormatter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const orvo::DateFormatter formatter("yyyy-MM-dd'T'HH:mm:ss'Z'", "en_US_POSIX", "GMT");
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto date = formatter.date(text)) {
        (void)formatter.string(*date);
    }
    QVKJSONEncoding mapper;
    const orvo::Value value(text);
    (void)mapper.dateFromServerString(&value);
    return 0;
}

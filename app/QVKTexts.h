// QVKTexts: the app's own texts, looked up in the main bundle's "Localizable" table; a key the
// table lacks reads as the key. Threads: any thread.
#pragma once

#include <string>
#include <string_view>

class QVKTexts {
public:
    QVKTexts() = delete;

    static std::string localized(std::string_view key);
    static std::u16string utf16(std::string_view text);
};

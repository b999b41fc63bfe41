// HXMBaseLocale: the single-sign-on library's own text lookup, with English texts as the keys.
//
// A locale object holds one string table (English text -> translation) and may fall back to a
// next locale. objectForKey() answers its own translation, else the next locale's answer, else
// the key itself, so the English text is always the last fallback; keys compare as exact strings.
// localizedString() asks the shared instance, the head of a chain chosen once per process:
//   - visit the app's preferred localizations, best first; "zh-Hans" and "zh-Hant" stay as they
//     are, any other is reduced to its language code ("zh" becomes the first of the user's
//     preferred languages that begins with "zh", if any); "-" becomes "_";
//   - the first one that localeForLanguage() resolves heads the chain;
//   - without any, a plain locale without a table answers every key with itself.
// localeForLanguage(L) takes the regional table "L_<region>" (no region, no regional table) and
// the language table named by L's English name ("French"), else by L itself ("ru", "zh_Hans");
// the regional table falls back to the language table. Tables are found by identifier among
// the string tables registered with HXMLocale (see HXMLocale::initResources).
//
// The locale facts (the app's preferred localizations from its bundle's "<id>.lproj" folders in
// the order of the user's languages, the user's languages from LANGUAGE or the current locale,
// the region from the current locale) can be fixed by a test with resetForTesting().
//
// Threads: any thread; the shared instance is made once under a lock, and a locale's next locale
// is read and written under its own lock. Never fails.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dispatch/Mutex.h"

class HXMBaseLocale {
public:
    using Strings = std::map<std::string, std::string, std::less<>>;

    struct Facts {
        std::vector<std::string> preferredLocalizations;  // the app's own, best first ("fr")
        std::vector<std::string> preferredLanguages;      // the user's, best first ("zh-HK")
        std::string regionCode;                           // "CA"; empty when unknown
    };

    HXMBaseLocale() = default;
    HXMBaseLocale(const HXMBaseLocale&) = delete;
    HXMBaseLocale& operator=(const HXMBaseLocale&) = delete;
    virtual ~HXMBaseLocale() = default;

    static std::string localizedString(std::string_view englishText);
    static std::shared_ptr<HXMBaseLocale> sharedInstance();
    static std::shared_ptr<HXMBaseLocale> localeForLanguage(std::string_view language);
    // A new table object of the registered string table with that identifier, or none.
    static std::shared_ptr<HXMBaseLocale> localeForIdentifier(std::string_view identifier);
    // The first preferred localization as "language_COUNTRY" or "language"; none without one.
    static std::optional<std::string> currentLanguageCode();

    std::string objectForKey(std::string_view key) const;
    std::shared_ptr<HXMBaseLocale> nextLocale() const;
    void setNextLocale(std::shared_ptr<HXMBaseLocale> nextLocale);

    // Forgets the shared instance; the next lookup chooses again from the given facts (none: the
    // platform's).
    static void resetForTesting(std::optional<Facts> facts = std::nullopt);

protected:
    explicit HXMBaseLocale(Strings localeStrings) : localeStrings_(std::move(localeStrings)) {}

private:
    const Strings localeStrings_{};
    mutable orvo::Mutex nextLocaleMutex_;
    std::shared_ptr<HXMBaseLocale> nextLocale_ ORVO_GUARDED_BY(nextLocaleMutex_);
};

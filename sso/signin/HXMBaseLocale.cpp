/*
 * Chooses the translation table for the user and looks texts up in it. The user's languages are
 * matched against the app's localization folders, and the first match that has a table decides the
 * shared instance, which then stays until it is reset. Tables form a chain: a regional one passes
 * unknown keys to the language's table, and a key found nowhere is returned as it is. One mutex
 * guards the shared instance and the test facts; each table has another for its link to the next.
 */
#include "sso/signin/HXMBaseLocale.h"

#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/core/Bundle.h"
#include "platform/core/Files.h"
#include "platform/core/Locale.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"
#include "sso/signin/HXMLocale.h"

namespace {

constexpr std::string_view kLocalizationFolderSuffix = ".lproj";
constexpr std::string_view kBaseLocalization = "Base";

// Both members share one mutex so that a reset can replace them in a single step.
struct Shared {
    orvo::Mutex mutex;
    std::shared_ptr<HXMBaseLocale> instance ORVO_GUARDED_BY(mutex);
    std::optional<HXMBaseLocale::Facts> testFacts ORVO_GUARDED_BY(mutex);
};

Shared& shared() {
    static Shared* instance = new Shared();  // outlives every static destructor
    return *instance;
}

// Lets "pt-BR" and "pt_BR" be treated as the same identifier.
std::string withUnderscores(std::string text) {
    std::replace(text.begin(), text.end(), '-', '_');
    return text;
}

std::string languageCode(const std::string& identifier) {
    std::array<char, ULOC_LANG_CAPACITY> code{};
    UErrorCode status = U_ZERO_ERROR;
    uloc_getLanguage(withUnderscores(identifier).c_str(), code.data(), code.size(), &status);
    return U_SUCCESS(status) ? std::string(code.data()) : std::string();
}

std::string countryCode(const std::string& identifier) {
    std::array<char, ULOC_COUNTRY_CAPACITY> code{};
    UErrorCode status = U_ZERO_ERROR;
    uloc_getCountry(withUnderscores(identifier).c_str(), code.data(), code.size(), &status);
    return U_SUCCESS(status) ? std::string(code.data()) : std::string();
}

// The language's name in English, as the locale service gives it ("fr" -> "French").
std::string englishLanguageName(std::string_view language) {
    std::array<UChar, 128> name{};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getDisplayLanguage(std::string(language).c_str(), "en", name.data(),
                                                   name.size(), &status);
    // 128 UTF-16 units need at most 384 bytes of UTF-8, so the name fits.
    std::array<char, 512> utf8{};
    int32_t utf8Length = 0;
    // ICU functions do nothing when the status already holds a failure, so the one check below
    // covers both calls.
    u_strToUTF8(utf8.data(), utf8.size(), &utf8Length, name.data(), length, &status);
    return U_SUCCESS(status) ? std::string(utf8.data(), static_cast<std::size_t>(utf8Length))
                             : std::string();
}

std::vector<std::string> userLanguages() {
    std::vector<std::string> languages;
    const char* list = std::getenv("LANGUAGE");
    std::string_view rest = list != nullptr ? list : "";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        // Empty entries are skipped: "de_AT::en" gives "de-AT" and "en".
        if (const auto entry = rest.substr(0, colon); !entry.empty()) {
            languages.emplace_back(entry);
        }
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    if (languages.empty()) {
        // Keeps the list from being empty when the variable is unset or holds only colons.
        languages.push_back(orvo::Locale::currentIdentifier());
    }
    for (auto& language : languages) {
        std::replace(language.begin(), language.end(), '_', '-');
    }
    return languages;
}

std::vector<std::string> bundleLocalizations() {
    std::vector<std::string> localizations;
    const auto names = orvo::Files::list(orvo::Bundle::main()->folderPath());
    // A folder that cannot be listed counts as having no localizations.
    for (const auto& name : names.valueOr(std::vector<std::string>{})) {
        if (name.ends_with(kLocalizationFolderSuffix)) {
            std::string localization =
                name.substr(0, name.size() - kLocalizationFolderSuffix.size());
            // "Base" names no language, so it cannot be matched to one.
            if (localization != kBaseLocalization) {
                localizations.push_back(std::move(localization));
            }
        }
    }
    return localizations;
}

bool sameIdentifier(const std::string& a, const std::string& b) {
    return withUnderscores(a) == withUnderscores(b);
}

// The app's localizations in the order of the user's languages: for each language its exact
// localization, else the first one of the same language.
std::vector<std::string> preferredLocalizations(const std::vector<std::string>& available,
                                                const std::vector<std::string>& languages) {
    std::vector<std::string> ordered;
    for (const auto& language : languages) {
        auto match = std::find_if(available.begin(), available.end(),
                                  [&](const auto& l) { return sameIdentifier(l, language); });
        if (match == available.end()) {
            // With only "de" available, a user language of "de-AT" still finds it here.
            match = std::find_if(available.begin(), available.end(), [&](const auto& l) {
                return languageCode(l) == languageCode(language);
            });
        }
        // "en-GB" and "en-US" may both lead to "en"; it is listed once, at the place of the
        // earlier language.
        if (match != available.end() &&
            std::find(ordered.begin(), ordered.end(), *match) == ordered.end()) {
            ordered.push_back(*match);
        }
    }
    return ordered;
}

HXMBaseLocale::Facts platformFacts() {
    HXMBaseLocale::Facts facts;
    facts.preferredLanguages = userLanguages();
    // Needs the languages set just above.
    facts.preferredLocalizations =
        preferredLocalizations(bundleLocalizations(), facts.preferredLanguages);
    // The region comes from the current locale, not from the language list, so French texts can be
    // combined with the region CA.
    facts.regionCode = countryCode(orvo::Locale::currentIdentifier());
    return facts;
}

HXMBaseLocale::Facts currentFacts() {
    {
        // The lock covers only the look at the test facts; it is released before the environment
        // and the app's folder are read.
        Shared& s = shared();
        orvo::MutexLock lock(s.mutex);
        if (s.testFacts) {
            return *s.testFacts;
        }
    }
    return platformFacts();
}

// The value a localization is resolved by: its language code, Chinese with its script kept.
std::string lookupLanguage(const std::string& localization, const HXMBaseLocale::Facts& facts) {
    if (localization == "zh-Hans" || localization == "zh-Hant") {
        return withUnderscores(localization);
    }
    std::string language = languageCode(localization);
    // A plain "zh" does not tell the script, so the user's first Chinese entry stands in:
    // "zh-Hant-HK" gives "zh_Hant_HK". Without such an entry it stays "zh".
    if (language == "zh") {
        const auto chinese =
            std::find_if(facts.preferredLanguages.begin(), facts.preferredLanguages.end(),
                         [](const std::string& l) { return l.starts_with("zh"); });
        if (chinese != facts.preferredLanguages.end()) {
            language = *chinese;
        }
    }
    return withUnderscores(language);
}

// The regional table falling back to the language's table, or the language's table alone.
std::shared_ptr<HXMBaseLocale> resolved(std::string_view language, const std::string& region) {
    // For "fr" and "CA" the tables tried are "fr_CA", then "French", and "fr" only if "French"
    // does not exist. The result is null when none of them exists.
    auto regional = region.empty()
                        ? nullptr
                        : HXMBaseLocale::localeForIdentifier(std::string(language) + "_" + region);
    auto table = HXMBaseLocale::localeForIdentifier(englishLanguageName(language));
    if (!table) {
        table = HXMBaseLocale::localeForIdentifier(language);
    }
    if (regional) {
        // The language's table may be null here; the chain then ends with the regional one.
        regional->setNextLocale(std::move(table));
        return regional;
    }
    return table;
}

std::shared_ptr<HXMBaseLocale> chooseSharedInstance(const HXMBaseLocale::Facts& facts) {
    for (const auto& localization : facts.preferredLocalizations) {
        // A localization without any table is passed over in favour of the user's next one.
        if (auto locale = resolved(lookupLanguage(localization, facts), facts.regionCode)) {
            return locale;
        }
    }
    // Never null, so localizedString can use the shared instance without a check.
    return std::make_shared<HXMBaseLocale>();
}

}  // namespace

std::string HXMBaseLocale::localizedString(std::string_view englishText) {
    return sharedInstance()->objectForKey(englishText);
}

std::shared_ptr<HXMBaseLocale> HXMBaseLocale::sharedInstance() {
    Shared& s = shared();
    {
        orvo::MutexLock lock(s.mutex);
        if (s.instance) {
            return s.instance;
        }
    }
    // Chosen without holding the lock, because currentFacts takes the same mutex. Several threads
    // may therefore do this work at once, and the second check below keeps a single result.
    auto chosen = chooseSharedInstance(currentFacts());
    orvo::MutexLock lock(s.mutex);
    if (!s.instance) {  // the first chooser wins when several threads ask at once
        s.instance = std::move(chosen);
    }
    return s.instance;
}

std::shared_ptr<HXMBaseLocale> HXMBaseLocale::localeForLanguage(std::string_view language) {
    // The language is used as given, without the special handling of Chinese. The result can be
    // null.
    return resolved(language, currentFacts().regionCode);
}

std::shared_ptr<HXMBaseLocale> HXMBaseLocale::localeForIdentifier(std::string_view identifier) {
    if (identifier.empty()) {
        // An empty identifier arrives here when a language has no English name; null lets resolved
        // go on to the language code.
        return nullptr;
    }
    return HXMLocale::tableWithIdentifier(identifier);
}

std::optional<std::string> HXMBaseLocale::currentLanguageCode() {
    const Facts facts = currentFacts();
    if (facts.preferredLocalizations.empty()) {
        return std::nullopt;
    }
    const std::string& first = facts.preferredLocalizations.front();
    const std::string country = countryCode(first);
    // "pt-BR" gives "pt_BR" and "fr" gives "fr". A script is dropped: "zh-Hant-TW" gives "zh_TW".
    return country.empty() ? languageCode(first) : languageCode(first) + "_" + country;
}

std::string HXMBaseLocale::objectForKey(std::string_view key) const {
    if (const auto it = localeStrings_.find(key); it != localeStrings_.end()) {
        return it->second;
    }
    // The lock is already released when the next table is searched, and the local pointer keeps
    // that table alive meanwhile. The chain must not lead back to an earlier table, or the
    // recursion would not end for an unknown key.
    if (const auto next = nextLocale()) {
        return next->objectForKey(key);
    }
    // Keys are the English texts, so an untranslated one appears in English.
    return std::string(key);
}

std::shared_ptr<HXMBaseLocale> HXMBaseLocale::nextLocale() const {
    orvo::MutexLock lock(nextLocaleMutex_);
    return nextLocale_;
}

void HXMBaseLocale::setNextLocale(std::shared_ptr<HXMBaseLocale> nextLocale) {
    orvo::MutexLock lock(nextLocaleMutex_);
    nextLocale_ = std::move(nextLocale);
}

void HXMBaseLocale::resetForTesting(std::optional<Facts> facts) {
    Shared& s = shared();
    orvo::MutexLock lock(s.mutex);
    // The next call of sharedInstance chooses again, from the given facts or, with none, from the
    // platform's. Pointers handed out earlier stay valid but keep the old table.
    s.instance.reset();
    s.testFacts = std::move(facts);
}

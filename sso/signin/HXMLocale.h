// HXMLocale: the base of the sign-in interface's string tables, and their registry by identifier.
//
// Each table is a subclass named "HXMLocale_<identifier>" (a language_COUNTRY pair such as
// "fr_CA", an English language name such as "French", or a language code such as "zh_Hans")
// whose constructor fills its strings. registerTable() makes a table findable by its identifier
// (HXMBaseLocale::localeForIdentifier); initResources() registers every built-in table and is
// called once before the library's first dialog. Registering an identifier again replaces its
// table.
//
// Threads: any thread; the registry is guarded by one lock.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "sso/signin/HXMBaseLocale.h"

class HXMLocale : public HXMBaseLocale {
public:
    using Factory = std::function<std::shared_ptr<HXMLocale>()>;

    static void initResources();
    static void registerTable(std::string identifier, Factory factory);
    // A new instance of the table registered under the identifier, or none.
    static std::shared_ptr<HXMLocale> tableWithIdentifier(std::string_view identifier);

protected:
    explicit HXMLocale(Strings localeStrings) : HXMBaseLocale(std::move(localeStrings)) {}
};

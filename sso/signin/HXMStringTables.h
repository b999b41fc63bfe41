// The sign-in interface's 47 string tables: one class HXMLocale_<identifier> per table, each
// filled from its compiled-in data file "strings/<identifier>.strings" when it is made.
//
// A data file holds one entry a line, `"English text" = "shown text";`, with `\"` and `\\` as
// the only escapes; lines that are empty or begin with "#" are comments. "{recovery-host}" in a
// text stands for the password-recovery host, the client core's setting for the production
// realm (HXMRealmConfiguration), read when the table is made, so that the keys match the texts
// that the callers build from the same setting. A table never changes once made.
//
// HXMRegisterStringTables() registers every table with HXMLocale under its identifier
// (HXMLocale::initResources calls it). Threads: any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Result.h"
#include "sso/signin/HXMLocale.h"

inline constexpr const char* kHXMRecoveryHostPlaceholder = "{recovery-host}";

// Every table identifier, each naming a class HXMLocale_<identifier>.
#define HXM_STRING_TABLE_IDENTIFIERS(X)                                                       \
    X(ar)                                                                                     \
    X(ca) X(da) X(Danish) X(el) X(en_GB) X(fi) X(Finnish) X(he) X(hr) X(id) X(ms) X(ro) X(ru) \
        X(sk) X(th) X(tr) X(uk) X(vi) X(zh_Hans_HK) X(zh_Hans_TW) X(cs) X(Dutch) X(French)    \
            X(German) X(hu) X(Italian) X(Japanese) X(ko) X(Korean) X(no) X(Norwegian) X(pl)   \
                X(Portuguese) X(pt) X(pt_BR) X(pt_PT) X(Spanish) X(sv) X(Swedish) X(zh_CN)    \
                    X(zh_Hans) X(zh_Hant) X(zh_HK) X(zh_TW) X(English) X(fr_CA)

using HXMStringTableEntries = std::vector<std::pair<std::string, std::string>>;

// The entries of a data file in their order, or an error naming the first line that is not an
// entry or that repeats a key. The recovery host placeholder is left as it is.
[[nodiscard]] orvo::Result<HXMStringTableEntries> HXMParseStringTable(std::string_view text);
// The compiled-in data file of a table, or none.
std::optional<std::string_view> HXMStringTableText(std::string_view identifier);
// The table's strings with the recovery host filled in; empty for an unknown identifier.
HXMLocale::Strings HXMStringTableStrings(std::string_view identifier);

void HXMRegisterStringTables();

#define HXM_DECLARE_STRING_TABLE(identifier)                                        \
    class HXMLocale_##identifier : public HXMLocale {                               \
    public:                                                                         \
        HXMLocale_##identifier() : HXMLocale(HXMStringTableStrings(#identifier)) {} \
    };
HXM_STRING_TABLE_IDENTIFIERS(HXM_DECLARE_STRING_TABLE)
#undef HXM_DECLARE_STRING_TABLE

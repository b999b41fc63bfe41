// The single-sign-on realms the library knows, as upper-case domain-form texts. The production
// and user-acceptance-test texts are the app's own realm texts.
#pragma once

inline constexpr const char* kProductionRealm = "ORQ.TOLVANE.COM";
inline constexpr const char* kHXMProductionRealm = kProductionRealm;
inline constexpr const char* kAcceptanceTestRealm = "UAT.ORQ.TOLVANE.COM";
inline constexpr const char* kAcceptanceTestNewRealm = "UAT2.ORQ.TOLVANE.COM";
// A development realm that no table of this system holds.
inline constexpr const char* kNewFeaturesDevelopmentRealm = "NFD.ORQ.TOLVANE.COM";

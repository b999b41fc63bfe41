// Error domain, codes and user-info keys of the object-graph store.
//
// Store operations that can fail return an orvo::Error in the domain kStoreErrorDomain; the
// user info carries a human-readable text under kLocalizedDescriptionKey and, for failures that
// come from SQLite, SQLite's extended result code under kSQLiteCodeKey.
#pragma once

#include <cstdint>

namespace orvo::store {

inline constexpr const char* kStoreErrorDomain = "orvo.store";

// A save was refused: a deleted object still has objects in a relationship whose delete rule is
// deny. The user info names the object's URI ("object") and the relationship ("relationship").
inline constexpr std::int64_t kDeleteDeniedError = 1600;
// A save or a fetch failed in SQLite (or by the injected save failure); nothing was written.
inline constexpr std::int64_t kStoreIOError = 134030;
// The coordinator has no store: addStore() was not called or did not succeed.
inline constexpr std::int64_t kNoStoreError = 134060;
// The store file cannot be opened or created, or it is not a store file.
inline constexpr std::int64_t kStoreOpenError = 134080;
// The store file was written with a model whose version hash differs from the coordinator's.
inline constexpr std::int64_t kIncompatibleModelError = 134100;

inline constexpr const char* kSQLiteCodeKey = "SQLiteErrorCode";

}  // namespace orvo::store

// orvo::net::detail::TransferJournal (internal to platform/net): the transfer agent's record of
// its tasks on disk, so that uploads and their outcomes survive the agent's and the app's
// processes.
//
// Layout of the folder: "tasks/<id>.json", one record per task that the app has not yet been told
// the end of, and "next-task-identifier", the identifier the next task gets (identifiers start at
// 1 and are never reused). Every write replaces its file atomically. Credentials never reach the
// disk: a record is written without the values of its request's credential headers
// (isCredentialHeader()) and reads back with credentialsWithheld set, so the agent holds them in
// memory only and a record that lost them cannot be sent again. Used by the agent's threads
// under the agent's lock. Write failures are reported by the caller's log; the records in memory
// stay authoritative for the running agent.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/Result.h"
#include "platform/core/Value.h"

namespace orvo::net::detail {

struct TaskRecord {
    std::uint64_t identifier = 0;
    Value request;                    // {"url", "method", "headers"}
    std::string file;                 // the body
    std::string state = "suspended";  // "suspended", "running" or "completed"
    std::int64_t sent = 0;
    std::int64_t total = 0;
    std::optional<Value> result;       // once completed: {"error": e} or {"response": r}
    bool credentialsWithheld = false;  // read from the journal, which keeps no credentials

    // The record as sessions receive it, credentials included.
    Value toValue() const;
    // The record as the journal keeps it: credential header values left out.
    Value journalValue() const;
    static std::optional<TaskRecord> fromValue(const Value& value);
};

// Authorization, Proxy-Authorization, Cookie and any header whose name holds "token" (in any case).
bool isCredentialHeader(std::string_view name);

class TransferJournal {
public:
    explicit TransferJournal(std::filesystem::path folder);

    std::vector<TaskRecord> load() const;
    // The next identifier; *persisted tells whether the counter reached the disk (the identifier
    // is good either way).
    std::uint64_t allocateIdentifier(Status* persisted);
    Status save(const TaskRecord& record) const;
    Status remove(std::uint64_t identifier) const;

private:
    std::filesystem::path recordPath(std::uint64_t identifier) const;

    const std::filesystem::path folder_;
    std::uint64_t nextIdentifier_ = 0;  // 0 until read from disk
};

}  // namespace orvo::net::detail

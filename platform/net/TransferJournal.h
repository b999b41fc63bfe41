// orvo::net::detail::TransferJournal (internal to platform/net): the transfer agent's record of
// its tasks on disk, so that uploads and their outcomes survive the agent's and the app's
// processes.
//
// Layout of the folder: "tasks/<id>.json", one record per task that the app has not yet been told
// the end of, and "next-task-identifier", the identifier the next task gets (identifiers start at
// 1 and are never reused). Every write replaces its file atomically. Used by the agent's threads
// under the agent's lock. Write failures are reported by the caller's log; the records in memory
// stay authoritative for the running agent.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/Value.h"

namespace orvo::net::detail {

struct TaskRecord {
    std::uint64_t identifier = 0;
    Value request;                    // {"url", "method", "headers"}
    std::string file;                 // the body
    std::string state = "suspended";  // "suspended", "running" or "completed"
    std::int64_t sent = 0;
    std::int64_t total = 0;
    std::optional<Value> result;  // once completed: {"error": e} or {"response": r}

    Value toValue() const;
    static std::optional<TaskRecord> fromValue(const Value& value);
};

class TransferJournal {
public:
    explicit TransferJournal(std::filesystem::path folder);

    std::vector<TaskRecord> load() const;
    std::uint64_t allocateIdentifier(std::optional<Error>* error);
    std::optional<Error> save(const TaskRecord& record) const;
    void remove(std::uint64_t identifier) const;

private:
    std::filesystem::path recordPath(std::uint64_t identifier) const;

    const std::filesystem::path folder_;
    std::uint64_t nextIdentifier_ = 0;  // 0 until read from disk
};

}  // namespace orvo::net::detail

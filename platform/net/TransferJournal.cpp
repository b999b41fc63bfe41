/*
 * Keeps task records as JSON files, one for each task, beside a counter file for identifiers.
 * save() writes a record in its journal form, without credential headers, and load() reads the
 * files back through fromValue(), passing over what it cannot use. allocateIdentifier() draws on
 * both the counter file and the records before it gives out its first number. Nothing here takes a
 * lock and the counter in memory is a plain integer, so callers must not allocate from two threads
 * at once.
 */
#include "platform/net/TransferJournal.h"

#include <algorithm>
#include <cctype>

#include "platform/core/Files.h"
#include "platform/core/Json.h"

namespace orvo::net::detail {

namespace {

constexpr const char* kTasksFolder = "tasks";
constexpr const char* kNextIdentifierFile = "next-task-identifier";
constexpr const char* kWithheldMember = "credentialsWithheld";

std::string lowercase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        // tolower() accepts only unsigned char values and EOF, so a char that may be negative is
        // converted first.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

// The request without its credential headers; `withheld` tells whether any was left out.
Value withoutCredentials(const Value& request, bool& withheld) {
    // Only the copy loses headers; the record in memory keeps them for sending.
    Value copy = request;
    Dictionary* fields = copy.dictionary();
    auto headers = fields ? fields->find("headers") : Dictionary::iterator();
    // The null test must come first: without a dictionary, headers is a default-made iterator that
    // may not be compared or followed.
    if (fields == nullptr || headers == fields->end() || !headers->second.isDictionary()) {
        return copy;
    }
    withheld = std::erase_if(*headers->second.dictionary(), [](const auto& header) {
                   return isCredentialHeader(header.first);
               }) > 0;
    return copy;
}

std::optional<std::int64_t> integerOf(const Value& value, std::string_view key) {
    const Value* member = value.find(key);
    return member == nullptr ? std::nullopt : member->asInteger();
}

}  // namespace

Value TaskRecord::toValue() const {
    Dictionary fields{{"id", static_cast<long long>(identifier)},
                      {"request", request},
                      {"file", file},
                      {"state", state},
                      {"sent", static_cast<long long>(sent)},
                      {"total", static_cast<long long>(total)}};
    if (result) {
        fields.emplace("result", *result);
    }
    return fields;
}

Value TaskRecord::journalValue() const {
    Value value = toValue();
    bool withheld = credentialsWithheld;
    (*value.dictionary())["request"] = withoutCredentials(request, withheld);
    if (withheld) {
        value.dictionary()->emplace(kWithheldMember, true);
    }
    return value;
}

bool isCredentialHeader(std::string_view name) {
    const std::string lower = lowercase(name);
    // Names are compared whole except for the token test: X-Upload-Token becomes x-upload-token
    // and matches, while Set-Cookie does not equal cookie and does not match.
    return lower == "authorization" || lower == "proxy-authorization" || lower == "cookie" ||
           lower.find("token") != std::string::npos;
}

std::optional<TaskRecord> TaskRecord::fromValue(const Value& value) {
    const auto identifier = integerOf(value, "id");
    const Value* request = value.find("request");
    const Value* file = value.find("file");
    const Value* state = value.find("state");
    // Without these four members there is no record. An identifier of 0 or less is refused as
    // well, which keeps the cast to unsigned below from wrapping. The state text is taken as it
    // stands, and a count that is missing or not an integer becomes 0.
    if (!identifier || *identifier <= 0 || request == nullptr || file == nullptr ||
        !file->isText() || state == nullptr || !state->isText()) {
        return std::nullopt;
    }
    TaskRecord record;
    record.identifier = static_cast<std::uint64_t>(*identifier);
    record.request = *request;
    record.file = *file->text();
    record.state = *state->text();
    record.sent = integerOf(value, "sent").value_or(0);
    record.total = integerOf(value, "total").value_or(0);
    if (const Value* result = value.find("result")) {
        record.result = *result;
    }
    if (const Value* withheld = value.find(kWithheldMember)) {
        record.credentialsWithheld = withheld->asBool().value_or(false);
    }
    return record;
}

TransferJournal::TransferJournal(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path TransferJournal::recordPath(std::uint64_t identifier) const {
    return folder_ / kTasksFolder / (std::to_string(identifier) + ".json");
}

// A folder that cannot be listed gives no records, and a file that cannot be read, parsed or
// turned into a record is skipped, so one bad file does not hide the others.
std::vector<TaskRecord> TransferJournal::load() const {
    std::vector<TaskRecord> records;
    const auto names = Files::list(folder_ / kTasksFolder);
    for (const auto& name : names.valueOr(std::vector<std::string>{})) {
        const auto bytes = Files::read(folder_ / kTasksFolder / name);
        if (!bytes) {
            continue;
        }
        const auto value = Json::parse(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        if (auto record = value ? TaskRecord::fromValue(*value) : std::nullopt) {
            records.push_back(std::move(*record));
        }
    }
    // Ordering by number puts task 2 before task 10, which file names compared as text would not.
    std::sort(records.begin(), records.end(),
              [](const TaskRecord& a, const TaskRecord& b) { return a.identifier < b.identifier; });
    return records;
}

std::uint64_t TransferJournal::allocateIdentifier(Status* persisted) {
    // 0 means the counter has not been read yet; it is at least 1 afterwards, so later calls do
    // not read the disk.
    if (nextIdentifier_ == 0) {
        const auto bytes = Files::read(folder_ / kNextIdentifierFile);
        const auto value = bytes ? Json::parse(std::string_view(
                                       reinterpret_cast<const char*>(bytes->data()), bytes->size()))
                                 : Result<Value>(Value());
        // A counter file that is missing, unreadable or not a positive integer counts as 1; the
        // records then raise it. With 5 in the file and a record numbered 7, the next identifier
        // is 8.
        nextIdentifier_ = value && value->asInteger() && *value->asInteger() > 0
                              ? static_cast<std::uint64_t>(*value->asInteger())
                              : 1;
        // A record written just before the counter would otherwise get its identifier again.
        for (const auto& record : load()) {
            nextIdentifier_ = std::max(nextIdentifier_, record.identifier + 1);
        }
    }
    // The file gets the number after the one given out: handing out 8 writes 9. A failed write
    // does not take the number back, since the counter in memory has already moved on.
    const std::uint64_t identifier = nextIdentifier_++;
    *persisted = Files::createDirectory(folder_);
    if (persisted->ok()) {
        *persisted =
            Files::writeAtomically(folder_ / kNextIdentifierFile, std::to_string(nextIdentifier_));
    }
    return identifier;
}

Status TransferJournal::save(const TaskRecord& record) const {
    if (Status created = Files::createDirectory(folder_ / kTasksFolder); !created.ok()) {
        return created;
    }
    return Files::writeAtomically(recordPath(record.identifier),
                                  Json::write(record.journalValue()));
}

Status TransferJournal::remove(std::uint64_t identifier) const {
    return Files::remove(recordPath(identifier));
}

}  // namespace orvo::net::detail

/*
 * Keeps statistics as a text file with one JSON record per line. Both writers check their input
 * and then append a single line, and nothing here rewrites or removes earlier ones. Readers load
 * the whole file, take the complete lines in order and pass over those they cannot understand. No
 * state is held between calls, so the file is all that writers and readers share.
 */
#include "platform/stats/StatisticsSink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/core/Json.h"

namespace orvo {

namespace {

constexpr const char* kFolder = "/var/db/statistics";
constexpr const char* kFileName = "values.jsonl";

Error posixError(int code, std::string_view what) {
    return Error{
        kPosixErrorDomain,
        code,
        {{kLocalizedDescriptionKey, Value(std::string(what) + ": " + std::strerror(code))}}};
}

// The limit counts bytes, not characters. Control characters are refused, while bytes from 0x80 up
// pass, so UTF-8 keys are accepted. The loop needs unsigned char: where char is signed, such bytes
// would be negative and count as below 0x20.
bool isValidKey(std::string_view key) {
    if (key.empty() || key.size() > StatisticsSink::kMaxKeyLength) {
        return false;
    }
    for (unsigned char c : key) {
        if (c < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

const char* kindName(StatisticsSink::Kind kind) {
    return kind == StatisticsSink::Kind::scalar ? "scalar" : "distribution";
}

Status appendLine(const std::string& line) {
    auto folder = DeviceRoot::path(kFolder);
    if (Status created = Files::createDirectory(folder); !created.ok()) {
        return created;
    }
    auto path = folder + "/" + kFileName;
    // O_APPEND places the write at the end of the file as it is at that moment, so writers do not
    // overwrite one another. O_NOFOLLOW makes the open fail if the file's name is a symbolic link.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return posixError(errno, "open " + path);
    }
    ::fchmod(fd, 0600);  // whatever the umask was when it was made
    // The record and its newline go out in one call, so another writer's line does not land
    // between them.
    ssize_t written = ::write(fd, line.data(), line.size());
    // Saved at once, because the calls that follow may change errno.
    int code = errno;
    ::close(fd);
    // A short write sets no errno, so it is reported as EIO.
    if (written != static_cast<ssize_t>(line.size())) {
        return posixError(written < 0 ? code : EIO, "write " + path);
    }
    return Status::success();
}

Status append(StatisticsSink::Kind kind, std::string_view key, Value value) {
    // Checked before anything touches the disk, so a refused key creates neither folder nor file.
    if (!isValidKey(key)) {
        return posixError(EINVAL, "statistics key");
    }
    Dictionary record{{"kind", Value(kindName(kind))}, {"key", Value(key)}, {"value", value}};
    return appendLine(Json::write(Value(std::move(record))) + "\n");
}

std::optional<StatisticsSink::Record> parseRecord(std::string_view line) {
    auto value = Json::parse(line);
    if (!value || !value->isDictionary()) {
        return std::nullopt;
    }
    const Value* kind = value->find("kind");
    const Value* key = value->find("key");
    const Value* number = value->find("value");
    if (!kind || !kind->text() || !key || !key->text() || !number || !number->isNumber()) {
        return std::nullopt;
    }
    StatisticsSink::Record record;
    // A kind other than the two names rejects the record; "distribution" leaves the kind as the
    // new Record has it.
    if (*kind->text() == "scalar") {
        record.kind = StatisticsSink::Kind::scalar;
    } else if (*kind->text() != "distribution") {
        return std::nullopt;
    }
    record.key = *key->text();
    record.value = number->asReal().value_or(0);
    return record;
}

}  // namespace

Status StatisticsSink::pushValue(std::string_view key, double value) {
    // JSON has no form for NaN or infinity, so such a value could not be read back.
    if (!std::isfinite(value)) {
        return posixError(EINVAL, "statistics value");
    }
    return append(Kind::distribution, key, Value(value));
}

// Despite the name, this adds a record; earlier values of the key stay in the file, and the newest
// is the last one readAll() gives.
Status StatisticsSink::setScalar(std::string_view key, std::int64_t value) {
    return append(Kind::scalar, key, Value(static_cast<long long>(value)));
}

std::string StatisticsSink::filePath() {
    return DeviceRoot::path(kFolder) + "/" + kFileName;
}

Result<std::vector<StatisticsSink::Record>> StatisticsSink::readAll() {
    std::vector<Record> records;
    auto bytes = Files::read(filePath());
    if (!bytes) {
        // No file yet means that nothing has been recorded, which is an empty list and not an
        // error.
        if (bytes.error().code == ENOENT) {
            return records;
        }
        return bytes.error();
    }
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    while (!text.empty()) {
        auto end = text.find('\n');
        if (end == std::string_view::npos) {
            break;  // a record still being written
        }
        // A damaged or unknown line costs only itself; reading goes on after its newline.
        if (auto record = parseRecord(text.substr(0, end))) {
            records.push_back(std::move(*record));
        }
        text.remove_prefix(end + 1);
    }
    return records;
}

// Gives the values in the order they were written. A key without samples gives an empty list, and
// scalars under the same key are left out.
Result<std::vector<double>> StatisticsSink::samples(std::string_view key) {
    auto records = readAll();
    if (!records) {
        return records.error();
    }
    std::vector<double> values;
    for (const auto& record : *records) {
        if (record.kind == Kind::distribution && record.key == key) {
            values.push_back(record.value);
        }
    }
    return values;
}

}  // namespace orvo

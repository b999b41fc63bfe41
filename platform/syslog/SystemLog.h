// orvo::SystemLog: a connection to the system log (syslog(3)), with an attachable file.
//
// A connection names its facility (the identifier syslog(3) writes before each message) and may
// have a file descriptor attached: while attached, every message sent is also appended to that
// file as one record "<UTC date> <facility>[<pid>] <<Priority>>: <message>\n", for example
// "2023-11-14T22:13:20.000Z Passvane[4711] <Error>: no key". The caller owns the descriptor and
// closes it after detaching. Priorities are syslog severities, 0 (emergency) to 7 (debug);
// others are sent as 7.
//
// Threads: each connection belongs to one thread at a time; connections on several threads are
// independent (syslog(3)'s process-wide identifier is set, used and closed for each message
// under one process-wide lock). Nothing fails loudly: a record that cannot be written to the file
// is dropped.
//
// Test seam: between startCapturingForTesting() and stopCapturingForTesting() messages are
// recorded in memory instead of being sent to syslog(3) (attached files are still written);
// stopCapturingForTesting() returns them in the order they were sent.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvo {

class SystemLog {
public:
    struct Record {
        std::string facility;
        int priority = 0;
        std::string message;

        friend bool operator==(const Record&, const Record&) = default;
    };

    explicit SystemLog(std::string facility);

    void attachFile(int fileDescriptor);
    void detachFile();
    void send(int priority, std::string_view message) const;

    static void startCapturingForTesting();
    static std::vector<Record> stopCapturingForTesting();

private:
    void appendToFile(int priority, std::string_view message) const;

    std::string facility_;
    int fileDescriptor_ = -1;
};

}  // namespace orvo

// ServerFault: a way for a test server to fail a request, set with HttpsServer::failNext().
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace orvo::testing {

struct ServerFault {
    enum class Kind {
        status,      // answer with `status` and `body`
        errorEntry,  // answer with `status` and {"errors": [{"code": code, "message": message}]}
        delay,       // wait `delay` (or until the server stops), then answer as usual
        drop,        // send the status line and headers, then close the connection mid-body
    };

    static ServerFault withStatus(int status, std::string body = "");
    static ServerFault withErrorEntry(std::int64_t code, std::string message, int status = 400);
    static ServerFault delayedBy(std::chrono::milliseconds delay);
    static ServerFault dropped();

    Kind kind = Kind::status;
    int status = 500;
    std::string body;
    std::int64_t code = 0;
    std::string message;
    std::chrono::milliseconds delay{0};
};

}  // namespace orvo::testing

// orvo-transfer-agent <transfer folder>: carries out the uploads of one background session
// identifier (see platform/net/TransferAgent.h). Started by the first session that needs it; exits
// by itself once it has been idle for ORVO_NET_AGENT_IDLE_SECONDS (default 10) seconds.
#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/core/ProgramOptions.h"
#include "platform/net/detail/TransferAgent.h"
#include "platform/security/AuthorityFiles.h"

namespace {

// Reads curl's certificate authority file on a thread of its own while the agent starts and waits
// for its first upload, so that the upload's connection finds it read (AuthorityFiles keeps it).
// curl_global_init runs there, beside the transfer engine's own, where curl allows it.
void readAuthorityFileAhead() {
    const bool threadSafe =
        (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_THREADSAFE) != 0;
    if (!threadSafe) {
        curl_global_init(CURL_GLOBAL_DEFAULT);  // before any other thread uses curl
    }
    std::thread([threadSafe] {
        if (threadSafe) {
            curl_global_init(CURL_GLOBAL_DEFAULT);
        }
        CURL* probe = curl_easy_init();
        const char* file = nullptr;
        if (probe != nullptr && curl_easy_getinfo(probe, CURLINFO_CAINFO, &file) == CURLE_OK &&
            file != nullptr) {
            (void)orvo::AuthorityFiles::read(file);
        }
        curl_easy_cleanup(probe);
    }).detach();
}

}  // namespace

int main(int argc, char** argv) {
    orvo::ProgramOptions options(
        "orvo-transfer-agent", "<transfer folder>",
        "Carries out the uploads of one background session identifier, whose journal and socket\n"
        "are in the folder. Started by the first session that needs it; exits once idle for\n"
        "ORVO_NET_AGENT_IDLE_SECONDS (default 10) seconds.");
    options.operands(1, 1);
    if (const auto exitStatus = options.parse(argc, argv)) {
        return *exitStatus;
    }
    readAuthorityFileAhead();
    const char* idle = std::getenv("ORVO_NET_AGENT_IDLE_SECONDS");
    const double seconds = idle != nullptr && std::atof(idle) > 0 ? std::atof(idle) : 10.0;
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration<double>(seconds));
    return orvo::net::detail::TransferAgent(options.operandValues()[0], limit).run();
}

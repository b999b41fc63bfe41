// orvo-diagext-runner: the process in which a diagnostic extension answers one request
// (platform/diagext/RunnerProtocol.h). Started by the diagnostic-extension service, never by hand.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/core/ProgramOptions.h"
#include "platform/diagext/Extension.h"
#include "platform/diagext/ExtensionEntry.h"
#include "platform/diagext/RunnerProtocol.h"

namespace {

using namespace orvo::diagext;

// Pipes may deliver fewer bytes than asked for, so reading goes on until `count` is reached. An
// end or error before that gives false, with `into` already at full size but only partly filled.
bool readExactly(int fd, std::string& into, std::size_t count) {
    into.resize(count);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::read(fd, into.data() + done, count - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<orvo::Dictionary> readRequest() {
    std::string header;
    if (!readExactly(0, header, 8)) {
        return std::nullopt;
    }
    std::size_t length = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        // The cast to unsigned char keeps bytes of 0x80 and above from being sign-extended over
        // the higher ones. 0x2C, 0x01 and six zeros give 300.
        length |= static_cast<std::size_t>(static_cast<unsigned char>(header[i])) << (8 * i);
    }
    std::string body;
    // The length is checked before readExactly() resizes the string, so a wrong prefix cannot
    // cause a huge allocation.
    if (length > runner::kMaxRequestBytes || !readExactly(0, body, length)) {
        return std::nullopt;
    }
    return runner::decodeRequestBody(body);
}

// Once the service stops listening (its end of standard input closes), the runner ends, whatever
// the extension is doing.
void watchTheService() {
    // Bytes that do arrive are discarded; only the end of input or a real error leaves the loop.
    // The thread is detached because it normally sits in read() until the process exits.
    std::thread([] {
        char byte;
        for (;;) {
            const ssize_t n = ::read(0, &byte, 1);
            if (n == 0 || (n < 0 && errno != EINTR)) {
                break;
            }
        }
        ::_exit(1);
    }).detach();
}

// Used for success and failure alike. If encoding fails, nothing is written and the exit status is
// 1.
[[noreturn]] void answerAndExit(const runner::Answer& answer) {
    std::optional<std::string> bytes = runner::encodeAnswer(answer);
    std::size_t done = 0;
    while (bytes && done < bytes->size()) {
        ssize_t n = ::write(runner::kAnswerDescriptor, bytes->data() + done, bytes->size() - done);
        if (n <= 0 && errno != EINTR) {
            break;
        }
        done += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    // _exit does not flush stdio, so output that the module has buffered would be lost without
    // this.
    std::fflush(nullptr);
    ::_exit(bytes && done == bytes->size() ? 0 : 1);  // the module's statics are not torn down
}

[[noreturn]] void fail(DiagnosticExtensionError code, std::string description) {
    answerAndExit({{}, code, std::move(description)});
}

runner::WireItem wireItem(const AttachmentItem& item) {
    runner::WireItem wire{item.path().string(), std::nullopt, item.deleteOnAttach()};
    if (item.modificationDate()) {
        wire.modified = item.modificationDate()->secondsSince1970();
    }
    return wire;
}

}  // namespace

int main(int argc, char** argv) {
    orvo::ProgramOptions options(
        "orvo-diagext-runner", "<module>",
        "Runs one request of the diagnostic-extension service in a process of its own: reads the "
        "request on standard input, loads the extension module, asks its provider and writes the "
        "answer to descriptor 3. Started by the service, not by hand.");
    options.option({runner::kCheckOption, "", "only load the module and make the provider"})
        .operands(1, 1);
    if (std::optional<int> exit = options.parse(argc, argv)) {
        return *exit;
    }
    // Must come before watchTheService(): both read descriptor 0, and the watching thread would
    // swallow bytes of the request.
    std::optional<orvo::Dictionary> parameters = readRequest();
    if (!parameters) {
        fail(kNoAnswer, "unreadable request");
    }
    watchTheService();

    const std::string module = options.operandValues().front();
    // RTLD_NOW resolves the module's functions at once, so a missing symbol is reported as
    // kModuleNotLoaded instead of ending the process in the middle of a request. RTLD_LOCAL keeps
    // its symbols out of later lookups.
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        fail(kModuleNotLoaded, ::dlerror());
    }
    auto entry = reinterpret_cast<EntryFunction>(::dlsym(handle, kEntryFunctionName));
    if (!entry) {
        fail(kEntryFunctionMissing, module + " exports no " + kEntryFunctionName);
    }
    Provider* provider = entry();  // kept: the process ends with the answer
    if (!provider) {
        fail(kProviderNotMade, module + " made no provider");
    }
    runner::Answer answer;
    // A check stops once the provider is made and sends an empty item list, which the service
    // reads as success.
    if (!options.value(runner::kCheckOption)) {
        for (const AttachmentItem& item : provider->attachments(*parameters)) {
            answer.items.push_back(wireItem(item));
        }
    }
    answerAndExit(answer);
}

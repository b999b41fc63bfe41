// velmar-road: runs the app's start-up road on this machine and prints what it decided: the
// registered defaults, the environment with its portal and single-sign-on values, and the OS
// version strings, then writes one line through the app log at every level.
#include <cstdio>
#include <string>

#include "model/MQVKConstants.h"
#include "model/QVKSharedConstants.h"
#include "platform/core/DeviceRoot.h"
#include "platform/defaults/UserDefaults.h"
#include "model/QVKLog.h"

namespace {

std::string orNone(const std::optional<std::string>& text) {
    return text.value_or("(none)");
}

std::string urlText(const std::optional<orvo::Url>& url) {
    return url ? url->absoluteString() : "(none)";
}

void printConstants() {
    std::printf("device root      %s\n", orvo::DeviceRoot::root().c_str());
    std::printf("environment      %s (%lld)\n",
                QVKStringFromEnvironment(QVKSharedConstants::environment()).c_str(),
                static_cast<long long>(QVKSharedConstants::environment()));
    std::printf("programme URL    %s\n", urlText(QVKSharedConstants::marlowenURL()).c_str());
    std::printf("portal URL       %s\n", urlText(QVKSharedConstants::fenlowURL()).c_str());
    std::printf("realm            %s\n", QVKSharedConstants::JXAuthRequestRealm().c_str());
    std::printf("session cookie   %s\n", QVKSharedConstants::JXCookieName().c_str());
    std::printf("OS version       %s (%s, train %s)\n",
                orNone(QVKSharedConstants::productVersion()).c_str(),
                orNone(QVKSharedConstants::swVers()).c_str(),
                orNone(QVKSharedConstants::swTrain()).c_str());
    std::printf("legal terms      version %lld, %s\n",
                static_cast<long long>(MQVKConstants::currentOrvoLegalVersion()),
                urlText(MQVKConstants::currentOrvoLegalDoc()).c_str());
    const auto defaults = orvo::UserDefaults::standard();
    std::printf("LastDraftID      %lld\n",
                static_cast<long long>(defaults->integer("LastDraftID")));
    std::printf("Autogather       %s\n", defaults->boolean("Autogather") ? "YES" : "NO");
    std::printf("LogLevel         %lld\n", static_cast<long long>(QVKLog::logLevel()));
}

class VelmarRoad {
public:
    static void logEveryLevel() {
        QVK_LOG_ERROR("an error line (LogLevel above 0)");
        QVK_LOG_WARN("a warning line (LogLevel above 1)");
        QVK_LOG_INFO("an info line (LogLevel above 2)");
        QVK_LOG_DEBUG("a debug line in environment %d (LogLevel above 3)",
                      QVKSharedConstants::environment());
    }
};

}  // namespace

int main() {
    QVKSharedConstants::initialize();
    printConstants();
    std::printf("\napp log at the stored LogLevel:\n");
    std::fflush(stdout);
    VelmarRoad::logEveryLevel();
    return 0;
}

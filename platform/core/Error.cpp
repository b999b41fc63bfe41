#include "platform/core/Error.h"

namespace orvo {

std::string Error::description() const {
    std::string out = "Error Domain=" + domain + " Code=" + std::to_string(code);
    if (!userInfo.empty()) {
        out += " UserInfo=" + Value(userInfo).description();
    }
    return out;
}

}  // namespace orvo

/*
 * Hands out copies of the matching records, so a result stays valid while further drawing grows
 * the recorded list.
 */
#include "platform/ui/DrawContext.h"

namespace orvo {

std::vector<DrawOperation> DrawContext::operationsNamed(const std::string& name) const {
    std::vector<DrawOperation> named;
    for (const auto& operation : operations_) {
        if (operation.name == name) {
            named.push_back(operation);
        }
    }
    return named;
}

}  // namespace orvo

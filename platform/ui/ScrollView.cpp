/*
 * Stores the content size and tells the registered observers about it, working from tokens so that
 * the list may change during the calls.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cstdio>

namespace orvo {

void ScrollView::setContentSize(Size size) {
    contentSize_ = size;
    // Only observers present now are told: one added during the round waits for the next change.
    // Each token is looked up afresh because adding or removing invalidates iterators, and a
    // removed one is skipped.
    std::vector<std::uint64_t> tokens;
    for (const auto& registration : observers_) {
        tokens.push_back(registration.token);
    }
    for (std::uint64_t token : tokens) {
        auto it = std::find_if(observers_.begin(), observers_.end(),
                               [token](const Registration& r) { return r.token == token; });
        if (it != observers_.end()) {
            ContentSizeObserver observer = it->observer;  // it may remove itself
            observer(size);
        }
    }
}

std::uint64_t ScrollView::addContentSizeObserver(ContentSizeObserver observer) {
    const std::uint64_t token = nextToken_++;
    observers_.push_back({token, std::move(observer)});
    return token;
}

void ScrollView::removeContentSizeObserver(std::uint64_t token) {
    std::erase_if(observers_, [token](const Registration& r) { return r.token == token; });
}

void ScrollView::describeFacts(std::vector<std::string>& facts) const {
    View::describeFacts(facts);
    char content[64];
    // %g drops trailing zeros, so 320 by 1200.5 reads "content=320x1200.5".
    std::snprintf(content, sizeof content, "content=%gx%g", contentSize_.width,
                  contentSize_.height);
    facts.push_back(content);
    if (!scrollEnabled_) {
        facts.push_back("no-scroll");
    }
}

}  // namespace orvo

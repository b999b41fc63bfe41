// orvo::ScrollView: a view whose content may be larger than itself: the size of that content,
// where it is scrolled to, and the switches a screen sets (scrolling, bouncing).
//
// The content size is observable: every setContentSize() tells each observer the new size, also
// when it equals the old one (as key-value observation does), in the order the observers were
// added. A view that lays out content (a web view measuring its page) sets it, and so may whoever
// knows the real size (the device screen reporting what a browser measured). Observers are
// removed by their token; one that removes itself or another while being told is safe.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/ui/View.h"

namespace orvo {

class ScrollView : public View {
public:
    using ContentSizeObserver = std::function<void(Size contentSize)>;

    explicit ScrollView(Rect frame = {}) : View(frame) {}

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size);
    Point contentOffset() const { return contentOffset_; }
    void setContentOffset(Point offset) { contentOffset_ = offset; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool bounces) { alwaysBounceVertical_ = bounces; }

    // A token for removeContentSizeObserver(); never 0.
    std::uint64_t addContentSizeObserver(ContentSizeObserver observer);
    void removeContentSizeObserver(std::uint64_t token);

    std::string className() const override { return "ScrollView"; }
    void describeFacts(std::vector<std::string>& facts) const override;

private:
    struct Registration {
        std::uint64_t token;
        ContentSizeObserver observer;
    };

    Size contentSize_;
    Point contentOffset_;
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    std::uint64_t nextToken_ = 1;
    std::vector<Registration> observers_;
};

}  // namespace orvo

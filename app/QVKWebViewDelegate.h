// QVKWebViewDelegate: what QVKWebView tells the screen that shows it: its page has loaded.
// Main queue.
#pragma once

class QVKWebViewDelegate {
public:
    virtual ~QVKWebViewDelegate() = default;
    virtual void finishedLoading() = 0;
};

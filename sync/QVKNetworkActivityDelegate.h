// QVKNetworkActivityDelegate: what the network activity indicator asks of the object that shows
// the platform's activity indicator (the application delegate). Both calls arrive on the main
// queue, in the order of the changes of the activity counter.
#pragma once

class QVKNetworkActivityDelegate {
public:
    virtual ~QVKNetworkActivityDelegate() = default;

    virtual void showNetworkActivityIndicator() = 0;
    virtual void hideNetworkActivityIndicator() = 0;
};

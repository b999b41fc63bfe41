// orvo::DisplayTree: what the device screen shows, read from the key window as a plain value for
// the browser page that draws it: the screen's size, the device's kind and the interface's
// orientation, the status bar, and the tree of visible views with what each shows (frames in the
// superview's coordinates, colours, texts and fonts, images, table cells and their accessories,
// text fields with their caret, web pages, drawings, alerts). A navigation stack's bar and toolbar
// are facts of the stack's view ("navigationBar", "toolbar"), since the layer keeps no views for
// them; an alert controller's title, message and actions are facts of its view. A screen
// presented on its own (outside a navigation stack) with a title or buttons in its navigation
// item gets that item's bar too, so that a person can reach the buttons. A screen presented over
// the whole window hides the window's views below it, as on the device; an alert does not.
//
// Every view, bar button item, controller and image in a snapshot has an identifier that stays
// the same from one snapshot to the next while the object lives; viewWithId() and the other
// lookups find the object again for the input that names it (DisplayInput). Objects are held
// weakly: a snapshot keeps nothing alive. Images are kept for the server by identifier
// (imageWithId(), any thread) while a snapshot shows them. An image view shows a template image
// as a copy tinted with the view's tint colour (the system's blue when none is set), which the
// tree keeps until a snapshot no longer shows it.
//
// Threads: snapshot() and the object lookups on the main thread only; imageWithId() from any
// thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/core/Value.h"
#include "platform/dispatch/Mutex.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace orvo {

class DisplayTree {
public:
    // The key window and its screen as they are now; a null tree when there is no key window.
    Value snapshot();

    // The identifier of a view, also one that no snapshot showed yet.
    std::int64_t identify(const std::shared_ptr<View>& view);
    std::shared_ptr<View> viewWithId(std::int64_t id) const;
    std::shared_ptr<BarButtonItem> itemWithId(std::int64_t id) const;
    std::shared_ptr<ViewController> controllerWithId(std::int64_t id) const;
    std::shared_ptr<const Image> imageWithId(std::int64_t id) const;

private:
    template <class T>
    struct Entry {
        std::weak_ptr<T> object;
        std::int64_t id = 0;
    };
    template <class T>
    using Registry = std::map<const T*, Entry<T>>;

    template <class T>
    std::int64_t idOf(Registry<T>& registry, const std::shared_ptr<T>& object);
    template <class T>
    static std::shared_ptr<T> lookUp(const Registry<T>& registry, std::int64_t id);
    template <class T>
    static void dropGone(Registry<T>& registry);

    class Walk;

    struct TintedImage {
        std::weak_ptr<const Image> source;
        Color tint;
        std::shared_ptr<Image> image;
        bool shown = false;
    };
    std::shared_ptr<Image> tintedCopy(const std::shared_ptr<Image>& source, Color tint);

    std::int64_t nextId_ = 1;
    Registry<View> views_;
    Registry<BarButtonItem> items_;
    Registry<ViewController> controllers_;
    std::vector<TintedImage> tinted_;
    mutable Mutex imageMutex_;
    Registry<const Image> images_ ORVO_GUARDED_BY(imageMutex_);
};

}  // namespace orvo

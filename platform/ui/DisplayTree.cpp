/*
 * Builds one nested Value from the key window's live views and numbers the objects in it so that
 * they can be found again. snapshot() drops the registry entries of dead objects, reads the screen
 * facts, then runs a Walk: noteControllers() fills owners_, and node() descends the views, adding
 * each one's content and the facts of the controller that owns it. idOf() numbers objects on the
 * way, from one counter for the four registries. images_ alone is used under a lock, since other
 * threads look images up.
 */
#include "platform/ui/DisplayTree.h"

#include <algorithm>

#include "platform/dispatch/MutexLock.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/ContainerLinks.h"
#include "platform/ui/Device.h"
#include "platform/ui/DrawnView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Utf16.h"
#include "platform/ui/VisualEffectView.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

namespace orvo {

namespace {

// What templates are drawn in where no view sets a tint.
constexpr Color kSystemTintColor{0, 122.0 / 255, 1, 1};

// Four numbers in the order red, green, blue, alpha, on the scale of 0 to 1 that kSystemTintColor
// uses: its green, 122.0 / 255, is about 0.478.
Value color(const Color& c) {
    return Array{c.red, c.green, c.blue, c.alpha};
}

Value rect(Rect r) {
    return Array{r.origin.x, r.origin.y, r.size.width, r.size.height};
}

Value font(const Font& f) {
    return Dictionary{{"bold", f.weight == Font::Weight::bold}, {"size", f.pointSize}};
}

const char* alignment(TextAlignment a) {
    switch (a) {
        case TextAlignment::center:
            return "center";
        case TextAlignment::right:
            return "right";
        default:
            return "left";
    }
}

const char* orientationName(Orientation o) {
    switch (o) {
        case Orientation::portraitUpsideDown:
            return "portraitUpsideDown";
        case Orientation::landscapeLeft:
            return "landscapeLeft";
        case Orientation::landscapeRight:
            return "landscapeRight";
        default:
            return "portrait";
    }
}

// The text item() falls back on for a button without a title. An item without a case here gives an
// empty string, so such a button goes out with an empty title.
const char* systemItemName(BarButtonItem::SystemItem item) {
    using S = BarButtonItem::SystemItem;
    switch (item) {
        case S::done:
            return "Done";
        case S::cancel:
            return "Cancel";
        case S::edit:
            return "Edit";
        case S::save:
            return "Save";
        case S::add:
            return "+";
        case S::compose:
            return "\u270E";
        case S::trash:
            return "\U0001F5D1";
        case S::stop:
            return "\u2715";
        case S::refresh:
            return "\u21BB";
        default:
            return "";
    }
}

// A secure field shows one bullet per character (a surrogate pair is one character).
std::string shownText(const TextField& field) {
    if (!field.isSecureTextEntry()) {
        return toUtf8(field.text());
    }
    std::string bullets;
    for (char16_t unit : field.text()) {
        // Low surrogates add nothing, as the high half before them has been counted: an "a" and an
        // emoji are three units (0x0061, 0xD83D, 0xDE00) and give two bullets.
        if (unit < 0xDC00 || unit > 0xDFFF) {
            bullets += "\u2022";
        }
    }
    return bullets;
}

// Where the caret stands in the shown text, in UTF-16 units (a bullet is one unit).
std::size_t shownCaret(const TextField& field) {
    // Clamped so that the loop below cannot index past the end: location 9 in a text of 4 units
    // gives 4.
    const std::size_t at = std::min(field.selectedRange().location, field.text().size());
    if (!field.isSecureTextEntry()) {
        return at;
    }
    // Counts the bullets before the caret by the same test as shownText(), so the two must change
    // together. For an "a" and an emoji, location 3 gives 2, and so does location 2, between the
    // emoji's halves.
    std::size_t shown = 0;
    for (std::size_t i = 0; i < at; ++i) {
        const char16_t unit = field.text()[i];
        shown += unit < 0xDC00 || unit > 0xDFFF;
    }
    return shown;
}

}  // namespace

template <class T>
std::int64_t DisplayTree::idOf(Registry<T>& registry, const std::shared_ptr<T>& object) {
    // operator[] makes an empty entry with id 0 for a new address. A known address does not prove
    // the same object, since freed memory may be used again, so the weak pointer must still lead
    // to this very object; if not, the entry is replaced and gets a new number.
    auto& entry = registry[object.get()];
    if (entry.id == 0 || entry.object.lock() != object) {
        // The counter only goes up and serves all registries, so a view and an image never share a
        // number and a dead object's number is not given to another. Starting at 1 leaves 0 to
        // mark an empty entry.
        entry = Entry<T>{object, nextId_++};
    }
    return entry.id;
}

template <class T>
std::shared_ptr<T> DisplayTree::lookUp(const Registry<T>& registry, std::int64_t id) {
    // The map is ordered by address, so finding a number takes a pass over the entries. An unknown
    // number and one whose object has died both give null.
    for (const auto& [address, entry] : registry) {
        if (entry.id == id) {
            return entry.object.lock();
        }
    }
    return nullptr;
}

template <class T>
void DisplayTree::dropGone(Registry<T>& registry) {
    // The weak entries outlive their objects, so without this a registry would keep an entry for
    // objects long gone. The numbers of living objects are not touched.
    std::erase_if(registry, [](const auto& member) { return member.second.object.expired(); });
}

// One pass over the key window: the controllers first (which view belongs to which), then the
// views.
class DisplayTree::Walk {
public:
    explicit Walk(DisplayTree& tree) : tree_(tree) {}

    // Goes from the root controller through navigation and split children and whatever each
    // controller presents, ending at null pointers. A controller without a loaded view gets no
    // entry, but those below it are still visited. Meeting one twice writes the same entry again.
    void noteControllers(const std::shared_ptr<ViewController>& controller) {
        if (!controller) {
            return;
        }
        if (controller->isViewLoaded()) {
            owners_[controller->view().get()] = controller;
        }
        if (auto* navigation = dynamic_cast<NavigationController*>(controller.get())) {
            for (const auto& child : navigation->viewControllers()) {
                noteControllers(child);
            }
        }
        if (auto* split = dynamic_cast<SplitViewController*>(controller.get())) {
            for (const auto& child : split->viewControllers()) {
                noteControllers(child);
            }
        }
        noteControllers(controller->presentedViewController());
    }

    // Calls itself for the shown subviews, so the result nests as the views do. Id, class and
    // frame are in each node, the other keys only where they apply: a node without "alpha" has a
    // view whose alpha is at least 1.
    Value node(const std::shared_ptr<View>& view) {
        Dictionary out{{"id", tree_.idOf(tree_.views_, view)},
                       {"cls", view->className()},
                       {"frame", rect(view->frame())}};
        if (view->alpha() < 1) {
            out["alpha"] = view->alpha();
        }
        if (auto background = view->backgroundColor()) {
            out["bg"] = color(*background);
        }
        if (view->acceptsTouches()) {
            out["touches"] = true;
        }
        describeContent(*view, out);
        if (auto owner = owners_.find(view.get()); owner != owners_.end()) {
            describeController(owner->second, out);
        }
        Array children;
        const auto& subviews = view->subviews();
        // Leaves out the subviews below a covering screen, and a hidden view together with
        // everything under it, since node() is not called for it.
        for (auto at = subviews.begin() + firstShown(*view); at != subviews.end(); ++at) {
            if (!(*at)->isHidden()) {
                children.push_back(node(*at));
            }
        }
        if (!children.empty()) {
            out["children"] = std::move(children);
        }
        return out;
    }

private:
    // A screen presented over the whole window hides what lies below it, as it does on the
    // device once its presentation is done; an alert leaves its presenter in sight.
    std::size_t firstShown(View& view) const {
        if (!dynamic_cast<Window*>(&view)) {
            return 0;
        }
        const auto& subviews = view.subviews();
        // Searches from the last subview down and leaves out index 0, which the fallback returns
        // anyway. With an alert at 2 and a covering screen at 1, the alert is passed over and 1 is
        // returned: both are described and subview 0 is not.
        for (std::size_t i = subviews.size(); i-- > 1;) {
            auto owner = owners_.find(subviews[i].get());
            // Failing any of these keeps the lower views in sight: the view must belong to a
            // presented controller that is no alert and has finished its transition, be visible,
            // and have exactly the window's bounds as its frame, so a smaller sheet covers
            // nothing.
            if (owner != owners_.end() && owner->second->presentingViewController() &&
                !dynamic_cast<AlertController*>(owner->second.get()) &&
                !owner->second->isInTransition() && !subviews[i]->isHidden() &&
                subviews[i]->frame() == view.bounds()) {
                return i;
            }
        }
        return 0;
    }

    // Gives an image's number and measures but not its pixels; imageWithId() finds the image by
    // that number. A missing image or one of zero width gives a null value, which callers leave
    // out, except that an image view's "image" key is written even then.
    Value image(const std::shared_ptr<Image>& picture) {
        if (!picture || picture->pixelWidth() == 0) {
            return {};
        }
        // Declared outside the block so that the lock is held for the registry alone and not while
        // the dictionary is built.
        std::int64_t id;
        {
            MutexLock lock(tree_.imageMutex_);
            id = tree_.idOf<const Image>(tree_.images_, std::shared_ptr<const Image>(picture));
        }
        return Dictionary{{"id", id},
                          {"size", Array{picture->size().width, picture->size().height}},
                          {"caps", Array{picture->leftCapWidth(), picture->topCapHeight()}},
                          {"scale", picture->scale()}};
    }

    // Going through tintedCopy() keeps one image object, and so one number, from snapshot to
    // snapshot. The registry holds images weakly, so a copy made here and let go could not be
    // found by imageWithId() afterwards.
    std::shared_ptr<Image> shownImage(ImageView& view) {
        const auto& picture = view.image();
        if (!picture || picture->renderingMode() != Image::RenderingMode::alwaysTemplate) {
            return picture;
        }
        return tree_.tintedCopy(picture, view.effectiveTintColor().value_or(kSystemTintColor));
    }

    // A null button gives a null value: bar() then leaves that side out, while the toolbar list
    // keeps the null in its place.
    Value item(const std::shared_ptr<BarButtonItem>& button) {
        if (!button) {
            return {};
        }
        std::string title = toUtf8(button->title());
        if (title.empty()) {
            title = systemItemName(button->systemItem());
        }
        Dictionary out{{"id", tree_.idOf(tree_.items_, button)},
                       {"title", title},
                       {"enabled", button->isEnabled()},
                       {"bold", button->style() == BarButtonItem::Style::done}};
        if (auto picture = image(button->image()); !picture.isNull()) {
            out["image"] = picture;
        }
        if (auto tint = button->tintColor()) {
            out["tint"] = color(*tint);
        }
        return out;
    }

    // The bar of a navigation item: its title and buttons.
    Value bar(NavigationItem& topItem) {
        Dictionary out{{"title", toUtf8(topItem.title())}};
        if (auto left = item(topItem.leftBarButtonItem()); !left.isNull()) {
            out["left"] = left;
        }
        if (auto right = item(topItem.rightBarButtonItem()); !right.isNull()) {
            out["right"] = right;
        }
        return out;
    }

    Value navigationBar(NavigationController& navigation) {
        auto top = navigation.topViewController();
        // An empty stack has no navigation item to describe, but its number still goes out, so
        // controllerWithId() can find it.
        if (!top) {
            return Dictionary{
                {"navigation", tree_.idOf(tree_.controllers_, navigation.shared_from_this())}};
        }
        auto& topItem = top->navigationItem();
        Value out = bar(topItem);
        (*out.dictionary())["navigation"] =
            tree_.idOf(tree_.controllers_, navigation.shared_from_this());
        const auto& stack = navigation.viewControllers();
        // The size test also protects the index below: with a single controller, stack.size() - 2
        // would wrap round to a huge unsigned number.
        const bool canGoBack = stack.size() > 1 && !topItem.hidesBackButton();
        if (canGoBack &&
            (!topItem.leftBarButtonItem() || topItem.leftItemsSupplementBackButton())) {
            // The back button is labelled by the screen under the last one: in a stack of three,
            // index 1.
            auto& below = stack[stack.size() - 2]->navigationItem();
            const auto& backItem = below.backBarButtonItem();
            // A back item is preferred even when its title is empty; the screen's own title is
            // then not tried, and the label becomes "Back".
            std::string back = backItem ? toUtf8(backItem->title()) : toUtf8(below.title());
            (*out.dictionary())["back"] = back.empty() ? std::string("Back") : back;
        }
        return out;
    }

    // A screen presented on its own, outside a navigation stack, whose navigation item holds a
    // title or buttons: the page draws that item's bar, so that the buttons can be reached.
    static bool showsItsOwnBar(ViewController& controller) {
        auto& own = controller.navigationItem();
        // Navigation controllers are ruled out because describeController() also asks when a
        // stack's bar is hidden; without the test a presented stack could get a bar after all. An
        // alert's title goes out under "alertController" instead.
        return controller.presentingViewController() && !ContainerLinks::parentOf(controller) &&
               !dynamic_cast<NavigationController*>(&controller) &&
               !dynamic_cast<AlertController*>(&controller) &&
               (!own.title().empty() || own.leftBarButtonItem() || own.rightBarButtonItem());
    }

    void describeController(const std::shared_ptr<ViewController>& controller, Dictionary& out) {
        if (auto* alert = dynamic_cast<AlertController*>(controller.get())) {
            Array actions;
            for (const auto& action : alert->actions()) {
                actions.push_back(Dictionary{
                    {"title", action.title},
                    {"style", action.style == AlertAction::Style::cancel        ? "cancel"
                              : action.style == AlertAction::Style::destructive ? "destructive"
                                                                                : "default"}});
            }
            out["alertController"] = Dictionary{
                {"id", tree_.idOf(tree_.controllers_, controller)},
                {"title", alert->title()},
                {"message", alert->message()},
                {"sheet", alert->preferredStyle() == AlertController::Style::actionSheet},
                {"actions", std::move(actions)}};
        }
        auto* navigation = dynamic_cast<NavigationController*>(controller.get());
        if (navigation && !navigation->isNavigationBarHidden()) {
            out["navigationBar"] = navigationBar(*navigation);
        } else if (showsItsOwnBar(*controller)) {
            out["navigationBar"] = bar(controller->navigationItem());
        }
        // The buttons belong to the top controller, so an empty stack gets no "toolbar" key, while
        // a top controller without buttons gives an empty list.
        if (navigation && !navigation->isToolbarHidden() && navigation->topViewController()) {
            Array items;
            for (const auto& button : navigation->topViewController()->toolbarItems()) {
                items.push_back(item(button));
            }
            out["toolbar"] = std::move(items);
        }
    }

    // The first cast that succeeds decides, so a class has to be tested before any class it
    // derives from. Placed earlier, the ScrollView branch would take its subclasses too and their
    // own keys would be lost.
    void describeContent(View& view, Dictionary& out) {
        if (auto* label = dynamic_cast<Label*>(&view)) {
            out["label"] = Dictionary{{"text", toUtf8(label->text())},
                                      {"font", font(label->font())},
                                      {"color", color(label->textColor())},
                                      {"align", alignment(label->textAlignment())},
                                      {"lines", label->numberOfLines()}};
        } else if (auto* field = dynamic_cast<TextField*>(&view)) {
            describeField(*field, out);
        } else if (auto* button = dynamic_cast<Button*>(&view)) {
            Dictionary content{{"title", toUtf8(button->title())},
                               {"font", font(button->titleFont())},
                               {"color", color(button->titleColor())},
                               {"enabled", button->isEnabled()},
                               {"highlighted", button->isHighlighted()}};
            if (auto picture = image(button->backgroundImage()); !picture.isNull()) {
                content["image"] = picture;
            }
            out["button"] = std::move(content);
        } else if (auto* imageView = dynamic_cast<ImageView*>(&view)) {
            out["image"] = image(shownImage(*imageView));
        } else if (auto* textView = dynamic_cast<TextView*>(&view)) {
            const auto inset = textView->textContainerInset();
            // The caret counts units of text(), not bytes of the UTF-8 string sent beside it, and
            // is clamped to the text's length.
            out["textView"] = Dictionary{
                {"text", toUtf8(textView->text())},
                {"font", font(textView->font())},
                {"color", color(textView->textColor())},
                {"inset", Array{inset.top, inset.left, inset.bottom, inset.right}},
                {"editing", textView->isEditing()},
                {"caret", std::min(textView->selectedRange().location, textView->text().size())}};
            out["scroll"] = scroll(textView->contentOffset(), textView->contentSize());
        } else if (auto* table = dynamic_cast<TableView*>(&view)) {
            out["scroll"] = scroll(table->contentOffset(), table->contentSize());
            out["separatorLeft"] = table->separatorInset().left;
        } else if (auto* cell = dynamic_cast<TableViewCell*>(&view)) {
            out["cell"] = Dictionary{{"highlighted", cell->isHighlighted()},
                                     {"accessory", static_cast<int>(cell->accessoryType())},
                                     {"custom", cell->accessoryView() != nullptr},
                                     {"separatorLeft", cell->separatorInset().left}};
        } else if (auto* web = dynamic_cast<WebView*>(&view)) {
            Array start;
            Array end;
            for (const auto& script : web->configuration().userScripts) {
                auto& list =
                    script.injectionTime == UserScriptInjectionTime::atDocumentStart ? start : end;
                list.emplace_back(std::string(script.source));
            }
            out["web"] = Dictionary{{"html", web->html()},
                                    {"startScripts", std::move(start)},
                                    {"endScripts", std::move(end)}};
        } else if (auto* scrollView = dynamic_cast<ScrollView*>(&view)) {
            out["scroll"] = scroll(scrollView->contentOffset(), scrollView->contentSize());
        } else {
            describeOther(view, out);
        }
    }

    // Continues the chain of describeContent() under the same rule of first match. A view that
    // matches nothing here adds no key and is described by what node() writes.
    void describeOther(View& view, Dictionary& out) {
        if (auto* alert = dynamic_cast<AlertView*>(&view)) {
            out["alertView"] = Dictionary{{"title", toUtf8(alert->title())},
                                          {"message", toUtf8(alert->message())}};
        } else if (auto* wheel = dynamic_cast<ActivityIndicatorView*>(&view)) {
            Dictionary content{{"animating", wheel->isAnimating()},
                               {"style", static_cast<int>(wheel->style())}};
            if (auto tint = wheel->color()) {
                content["color"] = color(*tint);
            }
            out["activity"] = std::move(content);
        } else if (auto* blur = dynamic_cast<VisualEffectView*>(&view)) {
            out["blur"] = static_cast<int>(blur->blurStyle());
        } else if (auto* drawn = dynamic_cast<DrawnView*>(&view)) {
            Array operations;
            const DrawContext drawing = drawn->display();
            for (const auto& operation : drawing.operations()) {
                Array values;
                for (double number : operation.values) {
                    values.emplace_back(number);
                }
                // A pair of name and list: an operation with the values 1 and 2 becomes [name, [1,
                // 2]].
                Array entry{Value(operation.name), Value(std::move(values))};
                operations.emplace_back(std::move(entry));
            }
            out["drawing"] = std::move(operations);
        }
    }

    // Text and caret both come from the shown form, so in a secure field the caret counts bullets
    // and not the units of the real text.
    void describeField(TextField& field, Dictionary& out) {
        const auto bounds = field.bounds();
        Dictionary content{{"text", shownText(field)},
                           {"placeholder", toUtf8(field.placeholder())},
                           {"font", font(field.font())},
                           {"color", color(field.textColor())},
                           {"align", alignment(field.textAlignment())},
                           {"border", static_cast<int>(field.borderStyle())},
                           {"editing", field.isEditing()},
                           {"caret", shownCaret(field)},
                           {"textRect", rect(field.isEditing() ? field.editingRectForBounds(bounds)
                                                               : field.textRectForBounds(bounds))},
                           {"enabled", field.isEnabled()}};
        if (field.isClearButtonShown()) {
            content["clearRect"] = rect(field.clearButtonRectForBounds(bounds));
        }
        if (auto picture = image(field.background()); !picture.isNull()) {
            content["image"] = picture;
        }
        out["field"] = std::move(content);
    }

    static Value scroll(Point offset, Size content) {
        return Dictionary{{"offset", Array{offset.x, offset.y}},
                          {"content", Array{content.width, content.height}}};
    }

    DisplayTree& tree_;
    // Filled by noteControllers() and keyed by each controller's root view. The strong pointers
    // last only as long as the walk, which is one snapshot.
    std::map<const View*, std::shared_ptr<ViewController>> owners_;
};

Value DisplayTree::snapshot() {
    dropGone(views_);
    dropGone(items_);
    dropGone(controllers_);
    {
        MutexLock lock(imageMutex_);
        dropGone<const Image>(images_);
    }
    const auto screen = Screen::main().bounds().size;
    auto& application = Application::shared();
    Dictionary out{
        {"screen", Array{screen.width, screen.height}},
        {"scale", Screen::main().scale()},
        {"tablet", Device::current().userInterfaceIdiom() == InterfaceIdiom::pad},
        {"orientation", orientationName(application.statusBarOrientation())},
        {"statusBar",
         Dictionary{{"style", application.statusBarStyle()},
                    {"activity", ApplicationLoop::shared().isNetworkActivityIndicatorVisible()}}}};
    auto window = application.keyWindow();
    // Returning here leaves tinted_ as it was, so the copies from an earlier snapshot stay until
    // one with a key window runs. "keyboard" is left out as well.
    if (!window) {
        out["tree"] = Value();
        return out;
    }
    // tintedCopy() sets the flag again for each copy the walk uses, and copies still unmarked
    // afterwards are dropped. The flags must be cleared before the walk, or the marks it makes
    // would be lost.
    for (auto& kept : tinted_) {
        kept.shown = false;
    }
    Walk walk(*this);
    // Has to come before node(), which looks up covering screens, bars and alerts in owners_.
    walk.noteControllers(window->rootViewController());
    out["keyboard"] = window->isKeyboardVisible();
    out["tree"] = walk.node(window);
    // This ends the tree's hold on a copy; unless something else holds it, imageWithId() then
    // answers null for its number.
    std::erase_if(tinted_, [](const TintedImage& kept) { return !kept.shown; });
    return out;
}

std::shared_ptr<Image> DisplayTree::tintedCopy(const std::shared_ptr<Image>& source, Color tint) {
    // One copy serves each pair of source and tint: two image views with the same template and
    // blue share it, and another colour makes a second. A source that has died locks to null and
    // so cannot match the live image passed in.
    for (auto& kept : tinted_) {
        if (kept.tint == tint && kept.source.lock() == source) {
            kept.shown = true;
            return kept.image;
        }
    }
    auto image = source->tinted(tint);
    // Enters as shown, or the end of this same snapshot would drop it.
    tinted_.push_back(TintedImage{source, tint, image, true});
    return image;
}

std::int64_t DisplayTree::identify(const std::shared_ptr<View>& view) {
    return idOf(views_, view);
}

std::shared_ptr<View> DisplayTree::viewWithId(std::int64_t id) const {
    return lookUp(views_, id);
}

std::shared_ptr<BarButtonItem> DisplayTree::itemWithId(std::int64_t id) const {
    return lookUp(items_, id);
}

std::shared_ptr<ViewController> DisplayTree::controllerWithId(std::int64_t id) const {
    return lookUp(controllers_, id);
}

std::shared_ptr<const Image> DisplayTree::imageWithId(std::int64_t id) const {
    // The lock covers just the search. The pointer returned is a strong one, so the image stays
    // alive for the caller even if the main thread drops its copy meanwhile.
    MutexLock lock(imageMutex_);
    return lookUp<const Image>(images_, id);
}

}  // namespace orvo

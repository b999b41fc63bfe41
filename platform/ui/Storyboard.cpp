/*
 * Turns a JSON layout into scene records, makes controllers from them and carries out the
 * transitions the scenes name. load() parses the file and lets check() verify names and nesting
 * first, so later steps look up classes and scenes without testing again. instantiate() builds a
 * scene's controller and then its children, noting in a process-wide table which storyboard and
 * scene made each. performSegue() reads that table to find the source's transition, then hands a
 * segue to unwind() or, with a fresh destination, to carryOut().
 */
#include "platform/ui/Storyboard.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/core/Json.h"
#include "platform/ui/ContainerLinks.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SplitViewController.h"

namespace orvo {
namespace {

// 1 << 20 is 1,048,576 bytes; a file of exactly that size still passes.
constexpr std::size_t kMaxLayoutBytes = 1 << 20;

Error failure(Storyboard::ErrorCode code, const std::string& reason) {
    return Error{kStoryboardErrorDomain, code, {{kLocalizedDescriptionKey, reason}}};
}

// Made on the first call and not freed, so registerClass() works from a static initialiser and
// lookups still work while statics are destroyed at exit. Entries are added or replaced but not
// removed, so a class check() found stays available to instantiate().
std::map<std::string, Storyboard::Factory>& factories() {
    static auto* map = new std::map<std::string, Storyboard::Factory>{
        {"ViewController", [](const Dictionary&) { return std::make_shared<ViewController>(); }},
        {"NavigationController",
         [](const Dictionary&) { return std::make_shared<NavigationController>(); }},
        {"SplitViewController",
         [](const Dictionary&) { return std::make_shared<SplitViewController>(); }},
    };
    return *map;
}

struct Origin {
    // Weak, so the table does not keep a controller alive and can tell when it has died.
    std::weak_ptr<ViewController> controller;
    std::shared_ptr<Storyboard> storyboard;  // a controller keeps its layout alive
    std::string scene;
};

std::map<const ViewController*, Origin>& origins() {
    static auto* map = new std::map<const ViewController*, Origin>();
    return *map;
}

// The table is keyed by address, and memory is reused: when a controller dies and an unrelated one
// is made at the same address, the old entry is found but the expired test rejects it. Use the
// pointer before the next instantiate(), which may erase entries.
const Origin* originOf(const ViewController& controller) {
    const auto found = origins().find(&controller);
    if (found == origins().end() || found->second.controller.expired()) {
        return nullptr;
    }
    return &found->second;
}

// A missing member and one that is not text both read as an empty string.
std::string textOr(const Value& object, std::string_view key) {
    const Value* member = object.find(key);
    return member && member->text() ? *member->text() : std::string();
}

// A detail for a collapsed split view's column: a navigation stack's controllers go onto the
// column's stack in their order, the last one animated; any other controller is pushed itself.
Status pushOntoColumn(NavigationController& stack,
                      const std::shared_ptr<ViewController>& destination) {
    auto nested = std::dynamic_pointer_cast<NavigationController>(destination);
    if (!nested || nested->viewControllers().empty()) {
        return stack.push(destination, true);
    }
    // Copied before the nested stack is emptied, which would otherwise lose the controllers, and
    // emptied before the pushes, so that no controller sits on two stacks. With three to move, the
    // one at index 2 is animated.
    auto moved = nested->viewControllers();
    nested->setViewControllers({});
    for (std::size_t at = 0; at < moved.size(); ++at) {
        if (auto pushed = stack.push(moved[at], at + 1 == moved.size()); !pushed) {
            return pushed;
        }
    }
    return {};
}

std::optional<Segue::Kind> kindNamed(const std::string& name) {
    static const std::map<std::string, Segue::Kind, std::less<>> kinds{
        {"modal", Segue::Kind::modal},
        {"push", Segue::Kind::push},
        {"showDetail", Segue::Kind::showDetail},
        {"unwind", Segue::Kind::unwind}};
    const auto found = kinds.find(name);
    return found == kinds.end() ? std::nullopt : std::optional(found->second);
}

// The next ancestor: the container, else the presenting controller.
std::shared_ptr<ViewController> ancestorOf(const ViewController& controller) {
    // The container comes first, so an unwind climbs out of a navigation stack or split view
    // before it crosses to the presenting screen.
    if (auto parent = ContainerLinks::parentOf(controller)) {
        return parent;
    }
    return controller.presentingViewController();
}

// Starts with the controller itself and follows containers but, unlike ancestorOf(), not
// presenting controllers: a modal screen does not reach the stack of the screen that presented it.
template <class Container>
std::shared_ptr<Container> nearest(const std::shared_ptr<ViewController>& start) {
    for (auto at = start; at; at = ContainerLinks::parentOf(*at)) {
        if (auto found = std::dynamic_pointer_cast<Container>(at)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

// Registering a name again replaces its factory, built-in ones included. Register before load(),
// as check() refuses a scene whose class is not yet known.
void Storyboard::registerClass(const std::string& name, Factory factory) {
    factories()[name] = std::move(factory);
}

Result<std::shared_ptr<Storyboard>> Storyboard::load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    // The size is measured after the whole file is read. An empty file fails here too, since
    // streaming a buffer that yields no characters sets the fail bit.
    if (!in || !(text << in.rdbuf()) || text.str().size() > kMaxLayoutBytes) {
        return failure(kUnreadable, "the layout resource cannot be read: " + file.string());
    }
    const auto root = Json::parse(text.str());
    if (!root || !root->isDictionary()) {
        return failure(kUnreadable, "the layout resource is not a JSON object: " + file.string());
    }
    return parse(*root);
}

Result<std::shared_ptr<Storyboard>> Storyboard::parse(const Value& root) {
    auto storyboard = std::shared_ptr<Storyboard>(new Storyboard());
    storyboard->initialScene_ = textOr(root, "initialScene");
    const Value* scenes = root.find("scenes");
    if (!scenes || !scenes->dictionary()) {
        return failure(kUnreadable, "the layout resource has no scenes");
    }
    for (const auto& [identifier, object] : *scenes->dictionary()) {
        Scene scene;
        scene.className = textOr(object, "class");
        if (const Value* children = object.find("children"); children && children->array()) {
            for (const auto& child : *children->array()) {
                scene.children.push_back(child.text() ? *child.text() : std::string());
            }
        }
        if (const Value* properties = object.find("properties");
            properties && properties->dictionary()) {
            scene.properties = *properties->dictionary();
        }
        if (const Value* transitions = object.find("transitions");
            transitions && transitions->dictionary()) {
            for (const auto& [name, entry] : *transitions->dictionary()) {
                const auto kind = kindNamed(textOr(entry, "kind"));
                if (!kind) {
                    return failure(kUnreadable, "transition " + name + " has no known kind");
                }
                scene.transitions[name] =
                    Transition{*kind, textOr(entry, "destination"), textOr(entry, "action")};
            }
        }
        storyboard->scenes_[identifier] = std::move(scene);
    }
    // Waits until all scenes are stored, because a scene may name a child or destination that
    // comes later in the map.
    if (auto checked = storyboard->check(); !checked) {
        return checked.error();
    }
    return storyboard;
}

// True when a scene is among its own descendants.
bool Storyboard::hasCycle(const std::string& identifier, std::vector<std::string>& path) const {
    // The path holds the scenes from the start down to this one, not all those visited, so two
    // parents may share a child. If Root holds Master and Master holds Root, the path grows to
    // Root, Master and then Root is found on it.
    if (std::find(path.begin(), path.end(), identifier) != path.end()) {
        return true;
    }
    path.push_back(identifier);
    for (const auto& child : scenes_.at(identifier).children) {
        if (hasCycle(child, path)) {
            return true;
        }
    }
    path.pop_back();
    return false;
}

Status Storyboard::check() const {
    if (!initialScene_.empty() && !scenes_.contains(initialScene_)) {
        return failure(kUnknownScene, "no initial scene " + initialScene_);
    }
    for (const auto& [identifier, scene] : scenes_) {
        if (!factories().contains(scene.className)) {
            return failure(kUnknownClass, "scene " + identifier + " names an unknown class");
        }
        for (const auto& child : scene.children) {
            if (!scenes_.contains(child)) {
                return failure(kUnknownScene, "scene " + identifier + " has an unknown child");
            }
        }
        for (const auto& [name, transition] : scene.transitions) {
            // The kind decides which name must be valid: an unwind needs an action and its
            // destination is not looked at, while the other kinds need a destination that is a
            // scene.
            const bool needsAction = transition.kind == Segue::Kind::unwind;
            if (needsAction ? transition.action.empty()
                            : !scenes_.contains(transition.destination)) {
                return failure(kUnknownScene, "transition " + name + " leads nowhere");
            }
        }
    }
    // Must follow the loop above: hasCycle() uses scenes_.at(), which throws for a child that does
    // not exist. Without this test instantiate() would recurse without end on a scene that
    // contains itself.
    for (const auto& [identifier, scene] : scenes_) {
        std::vector<std::string> path;
        if (hasCycle(identifier, path)) {
            return failure(kUnreadable, "scene " + identifier + " contains itself");
        }
    }
    return {};
}

// Makes new controllers on each call, so a scene that is a child of two parents is made once for
// each. The first child that fails ends the work with its own error.
Result<std::shared_ptr<ViewController>> Storyboard::instantiate(const std::string& identifier) {
    const auto found = scenes_.find(identifier);
    if (found == scenes_.end()) {
        return failure(kUnknownScene, "no scene " + identifier);
    }
    const Scene& scene = found->second;
    auto controller = factories().at(scene.className)(scene.properties);
    // Sweeps out controllers that have died; their entries still hold a storyboard, and the table
    // would otherwise keep growing.
    std::erase_if(origins(), [](const auto& entry) { return entry.second.controller.expired(); });
    origins()[controller.get()] = Origin{controller, shared_from_this(), identifier};
    std::vector<std::shared_ptr<ViewController>> children;
    for (const auto& child : scene.children) {
        auto made = instantiate(child);
        if (!made) {
            return made.error();
        }
        children.push_back(*made);
    }
    if (auto stack = std::dynamic_pointer_cast<NavigationController>(controller)) {
        stack->setViewControllers(std::move(children));
    } else if (auto split = std::dynamic_pointer_cast<SplitViewController>(controller)) {
        split->setViewControllers(std::move(children));
    }
    return controller;
}

Result<std::shared_ptr<ViewController>> Storyboard::instantiateInitial() {
    return instantiate(initialScene_);
}

std::shared_ptr<Storyboard> Storyboard::of(const ViewController& controller) {
    const Origin* origin = originOf(controller);
    return origin ? origin->storyboard : nullptr;
}

std::string Storyboard::sceneOf(const ViewController& controller) {
    const Origin* origin = originOf(controller);
    return origin ? origin->scene : std::string();
}

Result<std::shared_ptr<ViewController>> Storyboard::performSegue(
    const std::shared_ptr<ViewController>& source, const std::string& identifier,
    std::shared_ptr<void> sender) {
    // Held for the whole call, because the scene and transition references below point into this
    // storyboard.
    auto storyboard = source ? of(*source) : nullptr;
    if (!storyboard) {
        return failure(kNotFromLayout, "the source was not made from a layout resource");
    }
    const Scene& scene = storyboard->scenes_.at(sceneOf(*source));
    const auto found = scene.transitions.find(identifier);
    if (found == scene.transitions.end()) {
        return failure(kUnknownTransition, "no transition " + identifier);
    }
    const Transition& transition = found->second;
    Segue segue{identifier, transition.kind, source, nullptr, std::move(sender), transition.action};
    // An unwind goes to a controller that already exists, so it branches off before a destination
    // is made.
    if (transition.kind == Segue::Kind::unwind) {
        return unwind(std::move(segue));
    }
    auto destination = storyboard->instantiate(transition.destination);
    if (!destination) {
        return destination.error();
    }
    segue.destination = *destination;
    return carryOut(std::move(segue));
}

// Finds the container first and tells the source's handler second, so prepareForSegue() is not
// called when there is nowhere to go. The destination is shown last, after the handler has had its
// chance to fill it in.
Result<std::shared_ptr<ViewController>> Storyboard::carryOut(Segue segue) {
    std::shared_ptr<NavigationController> stack;
    std::shared_ptr<SplitViewController> split;
    if (segue.kind == Segue::Kind::push && !(stack = nearest<NavigationController>(segue.source))) {
        return failure(kNoContainer, "no navigation stack for " + segue.identifier);
    }
    if (segue.kind == Segue::Kind::showDetail &&
        !(split = nearest<SplitViewController>(segue.source))) {
        return failure(kNoContainer, "no split view for " + segue.identifier);
    }
    const bool ontoColumn = split && split->isCollapsed();
    if (ontoColumn) {
        stack = split->viewControllers().empty()
                    ? nullptr
                    : std::dynamic_pointer_cast<NavigationController>(split->viewControllers()[0]);
        if (!stack) {
            return failure(kNoContainer,
                           "no navigation stack in the one column for " + segue.identifier);
        }
        split = nullptr;
    }
    if (auto handler = std::dynamic_pointer_cast<SegueHandler>(segue.source)) {
        handler->prepareForSegue(segue);
    }
    // Starts as success and stays so in the split branch, where setViewControllers() returns
    // nothing to test.
    Status shown;
    if (stack) {
        shown = ontoColumn ? pushOntoColumn(*stack, segue.destination)
                           : stack->push(segue.destination, true);
    } else if (split) {
        // Works on a copy: resize(1) keeps the primary and drops what stood beside it, so Master,
        // Detail becomes Master and the new destination.
        auto children = split->viewControllers();
        children.resize(1);
        children.push_back(segue.destination);
        split->setViewControllers(std::move(children));
    } else {
        // Neither container is set for a modal alone; a push or showDetail without one has
        // returned above.
        shown = segue.source->present(segue.destination, true);
    }
    if (!shown) {
        Error error = failure(kPresentationRefused, segue.identifier + " was refused");
        error.setUnderlyingError(shown.error());
        return error;
    }
    return segue.destination;
}

// The search begins above the source, so a source able to perform the action is not its own
// target. An ancestor whose handler declines is passed over and the climb goes on.
Result<std::shared_ptr<ViewController>> Storyboard::unwind(Segue segue) {
    std::shared_ptr<ViewController> target;
    for (auto at = ancestorOf(*segue.source); at && !target; at = ancestorOf(*at)) {
        auto handler = std::dynamic_pointer_cast<SegueHandler>(at);
        if (handler && handler->canPerformUnwindAction(segue.action)) {
            target = at;
        }
    }
    if (!target) {
        return failure(kNoUnwindTarget, "no ancestor performs " + segue.action);
    }
    segue.destination = target;
    if (auto handler = std::dynamic_pointer_cast<SegueHandler>(segue.source)) {
        handler->prepareForSegue(segue);
    }
    std::dynamic_pointer_cast<SegueHandler>(target)->performUnwindAction(segue.action, segue);
    // The action has already run, while the source was still presented. A target that presents
    // nothing by now needs no dismissal, and the unwind succeeds.
    if (target->presentedViewController()) {
        // The callback holds the target by shared pointer, so it still exists when the dismissal
        // completes.
        const auto dismissed = target->dismiss(true, [target] {
            target->viewWillAppear(true);
            target->viewDidAppear(true);
        });
        if (!dismissed) {
            Error error = failure(kPresentationRefused, segue.identifier + " was refused");
            error.setUnderlyingError(dismissed.error());
            return error;
        }
    }
    return target;
}

}  // namespace orvo

// orvo::Storyboard: an app's layout resource: scenes by identifier, each naming the controller
// class to make, its children (the stack of a navigation controller, the columns of a split
// view), texts for the class to read (properties) and its named transitions; read from a JSON
// file the app ships:
//
//   {"initialScene": "Root",
//    "scenes": {"Root": {"class": "SplitViewController", "children": ["Master", "Detail"],
//                        "properties": {"title": "..."},
//                        "transitions": {"ShowLogin": {"kind": "modal", "destination": "Login"},
//                                        "Back": {"kind": "unwind", "action": "unwindBack:"}}}}}
//
// Kinds: "modal" (presented over the source, animated), "push" (onto the source's navigation
// stack: the source itself or its container), "showDetail" (the secondary of the nearest split
// view among the source's containers; when that split view is collapsed, the destination goes
// onto the navigation stack of its one column instead, with a back button: a navigation stack's
// controllers are moved onto that stack in their order, as collapsing merges them, while
// prepareForSegue() still sees the destination as made), "unwind" (to the nearest ancestor, over
// containers and presenting controllers, that can perform the action; it runs the action, then
// dismisses what it presents, animated, and hears viewWillAppear()/viewDidAppear() again).
//
// Classes are registered by name with a factory (registerClass); "ViewController",
// "NavigationController" and "SplitViewController" are built in. Every controller made here
// remembers its storyboard, which it keeps alive, and its scene (of(), sceneOf()).
//
// Errors (domain kStoryboardErrorDomain, nothing changed): a file that cannot be read or is not
// such an object, a scene or class or destination that does not exist (checked at load), an
// unknown scene identifier, a transition the source's scene does not have, a source not made
// from a layout, no stack or split view for a push or detail (or a collapsed split view whose
// column is not a navigation stack), no ancestor for an unwind, and a modal presentation the
// source refuses (it already presents a screen: the ViewController error is the underlying
// error). Threads: main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Result.h"
#include "platform/core/Value.h"
#include "platform/ui/Segue.h"
#include "platform/ui/ViewController.h"

namespace orvo {

inline constexpr const char* kStoryboardErrorDomain = "OrvoStoryboardErrorDomain";

class Storyboard : public std::enable_shared_from_this<Storyboard> {
public:
    enum ErrorCode : std::int64_t {
        kUnreadable = 1,
        kUnknownScene = 2,
        kUnknownClass = 3,
        kUnknownTransition = 4,
        kNotFromLayout = 5,
        kNoContainer = 6,
        kNoUnwindTarget = 7,
        kPresentationRefused = 8,
    };
    using Factory = std::function<std::shared_ptr<ViewController>(const Dictionary& properties)>;

    static void registerClass(const std::string& name, Factory factory);
    [[nodiscard]] static Result<std::shared_ptr<Storyboard>> load(
        const std::filesystem::path& file);

    [[nodiscard]] Result<std::shared_ptr<ViewController>> instantiate(
        const std::string& identifier);
    [[nodiscard]] Result<std::shared_ptr<ViewController>> instantiateInitial();

    // Performs the source's transition by name; the destination (or unwind target) on success.
    [[nodiscard]] static Result<std::shared_ptr<ViewController>> performSegue(
        const std::shared_ptr<ViewController>& source, const std::string& identifier,
        std::shared_ptr<void> sender = nullptr);

    static std::shared_ptr<Storyboard> of(const ViewController& controller);
    static std::string sceneOf(const ViewController& controller);

private:
    struct Transition {
        Segue::Kind kind = Segue::Kind::modal;
        std::string destination;
        std::string action;
    };
    struct Scene {
        std::string className;
        std::vector<std::string> children;
        Dictionary properties;
        std::map<std::string, Transition, std::less<>> transitions;
    };

    static Result<std::shared_ptr<Storyboard>> parse(const Value& root);
    Status check() const;
    bool hasCycle(const std::string& identifier, std::vector<std::string>& path) const;
    static Result<std::shared_ptr<ViewController>> carryOut(Segue segue);
    static Result<std::shared_ptr<ViewController>> unwind(Segue segue);

    std::string initialScene_;
    std::map<std::string, Scene, std::less<>> scenes_;
};

}  // namespace orvo

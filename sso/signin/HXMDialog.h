// HXMDialog: the base of every screen of the single-sign-on library: a view controller presented
// modally over a parent that the host names, one dialog at a time.
//
// One process-wide flag (dialogOnFlight) says that a dialog's presentation or dismissal has
// started and the platform has not yet reported it finished; a show or hide that finds it set
// retries every kRetryInterval on the main run loop. The flag remembers which dialog set it: it
// is cleared when that dialog's view did appear or did disappear, at once when the parent
// refused that dialog's presentation or dismissal, and when that dialog is destroyed; destroying
// any other dialog leaves it. A hide dismisses only this dialog: when the parent presents another
// controller (or none), it does nothing. While shown, the application's status-bar style is this
// dialog's statusBarStyle(); the previous style comes back once the dialog has disappeared.
//
// Ownership: held by std::shared_ptr (dialog() makes one); the flow controller keeps its dialog.
// A pending retry holds the dialog weakly and is cancelled when the dialog is destroyed.
//
// Threads: main thread only, like the whole library.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/Timer.h"
#include "platform/ui/ViewController.h"

// The options of a deferred show or hide: the parent that presents or dismisses, and whether
// the transition is animated (absent reads as no).
struct HXMDialogOptions {
    std::shared_ptr<orvo::ViewController> parent;
    std::optional<bool> state;
};

class HXMDialog : public orvo::ViewController {
public:
    static constexpr orvo::Clock::Duration kRetryInterval = std::chrono::milliseconds(100);

    HXMDialog() = default;
    ~HXMDialog() override;

    static std::shared_ptr<HXMDialog> dialog() { return std::make_shared<HXMDialog>(); }
    static bool dialogOnFlight();
    static void setDialogOnFlight(bool onFlight);

    virtual void showWithParentViewController(const std::shared_ptr<orvo::ViewController>& parent,
                                              bool animated);
    virtual void hideWithParentViewController(const std::shared_ptr<orvo::ViewController>& parent,
                                              bool animated);
    void showWithOptions(const HXMDialogOptions& options);
    void hideWithOptions(const HXMDialogOptions& options);

    // The image file name of a background image; none in the base.
    virtual std::optional<std::string> backgroundImageName() const { return std::nullopt; }
    virtual void disableControls(bool /*disable*/) {}
    virtual std::int64_t statusBarStyle() const { return 0; }

    std::int64_t savedStatusBarStyle() const { return savedStatusBarStyle_; }
    void setSavedStatusBarStyle(std::int64_t style) { savedStatusBarStyle_ = style; }

    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}
    virtual void applicationWillResignActive() {}
    virtual void applicationDidBecomeActive() {}

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

protected:
    void loadView() override;

private:
    enum class Step { show, hide };

    void run(Step step, const HXMDialogOptions& options);
    void retryLater(Step step, const HXMDialogOptions& options);
    void takeFlight();
    void landFlight();

    std::int64_t savedStatusBarStyle_ = 0;
    std::vector<std::shared_ptr<orvo::Timer>> retries_;
};

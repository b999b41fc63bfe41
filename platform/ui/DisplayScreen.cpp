/*
 * Publishes the main thread's view tree to other threads as versioned JSON text. refresh() builds
 * the text without the lock and takes the mutex only to replace the frame, which readers copy out.
 * Scripts wait in a map that only main-thread methods touch, keyed by ticket, and leave it either
 * through answerScript() or through expireScripts(). PNG files are made on demand by the thread
 * that asks and kept for later requests.
 */
#include "platform/ui/DisplayScreen.h"

#include "platform/core/Bitmap.h"
#include "platform/core/Json.h"
#include "platform/core/Png.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo {

namespace {

constexpr auto kScriptPatience = std::chrono::seconds(10);
constexpr std::size_t kMostKeptImages = 256;

}  // namespace

// Order matters: the orientation is settled before the snapshot shows it, and expired scripts are
// gone before the pending ones are listed.
void DisplayScreen::refresh() {
    input_.settleOrientation();
    expireScripts();
    Value display = tree_.snapshot();
    if (!scripts_.empty()) {
        (*display.dictionary())["scripts"] = pendingScripts();
    }
    std::string text = Json::write(display);
    // The comparison uses the text without its version, which would make every frame differ. A
    // script added or finished changes the text too and so makes a new version.
    if (text == lastDisplay_) {
        return;
    }
    lastDisplay_ = text;
    MutexLock lock(mutex_);
    frame_.version += 1;
    frame_.text = "{\"version\":" + std::to_string(frame_.version) + ",\"display\":" + text + "}";
    changed_.notify_all();
}

Status DisplayScreen::apply(const Value& event) {
    const auto* type = event.find("type");
    if (type && type->text() && *type->text() == "scriptResult") {
        answerScript(event);
        return {};
    }
    return input_.apply(event);
}

void DisplayScreen::runScript(WebView& webView, const std::string& script,
                              WebView::ScriptCompletion done) {
    const std::int64_t view = tree_.identify(webView.shared_from_this());
    // Nothing is sent here; the next refresh() puts the script in a frame.
    scripts_[nextTicket_++] =
        Script{view, script, std::move(done), Clock::monotonic() + kScriptPatience};
}

void DisplayScreen::answerScript(const Value& event) {
    const auto* ticket = event.find("ticket");
    // Tickets start at 1, so a ticket that is not an integer becomes 0 and matches none.
    auto found = ticket ? scripts_.find(ticket->asInteger().value_or(0)) : scripts_.end();
    if (found == scripts_.end()) {
        return;  // answered already, or timed out
    }
    // The entry is removed before its completion runs, since the completion may start another
    // script and change the map.
    auto done = std::move(found->second.done);
    scripts_.erase(found);
    const auto* error = event.find("error");
    if (error && error->text()) {
        done(Error{kWebViewErrorDomain, 1, {{kLocalizedDescriptionKey, *error->text()}}});
        return;
    }
    const auto* value = event.find("value");
    done(value ? *value : Value());
}

void DisplayScreen::expireScripts() {
    const auto now = Clock::monotonic();
    for (auto it = scripts_.begin(); it != scripts_.end();) {
        if (it->second.deadline > now) {
            ++it;
            continue;
        }
        auto done = std::move(it->second.done);
        // The iterator already stands on the next entry when the completion runs. A script added
        // by it does not disturb a map iterator, and its deadline lies past `now`.
        it = scripts_.erase(it);
        done(Error{kWebViewErrorDomain,
                   kDisplayScriptTimedOut,
                   {{kLocalizedDescriptionKey, "No browser ran the script in time."}}});
    }
}

Value DisplayScreen::pendingScripts() const {
    Array out;
    for (const auto& [ticket, script] : scripts_) {
        Dictionary entry{{"ticket", ticket}, {"view", script.view}, {"source", script.source}};
        out.emplace_back(std::move(entry));
    }
    return out;
}

DisplayScreen::Frame DisplayScreen::frame() const {
    MutexLock lock(mutex_);
    return frame_;
}

DisplayScreen::Frame DisplayScreen::waitForFrame(std::uint64_t after,
                                                 std::chrono::milliseconds patience) const {
    MutexLock lock(mutex_);
    // The wait releases the mutex, so refresh() can publish meanwhile, and holds it again whenever
    // this condition is read.
    changed_.wait_for(lock.native(), patience, [&]() ORVO_NO_THREAD_SAFETY_ANALYSIS {
        return stopped_ || frame_.version > after;
    });
    return frame_;
}

std::optional<std::string> DisplayScreen::imagePng(std::int64_t id) const {
    {
        MutexLock lock(mutex_);
        if (auto kept = pngs_.find(id); kept != pngs_.end()) {
            return kept->second;
        }
    }
    // The lock is not held while encoding, so frames can still be published. Two threads asking
    // for the same image may both encode it.
    auto image = tree_.imageWithId(id);
    if (!image || image->pixelWidth() == 0) {
        return std::nullopt;
    }
    auto png = encodePng(Bitmap{image->pixelWidth(), image->pixelHeight(), image->rgba()});
    if (!png) {
        return std::nullopt;
    }
    std::string file(png->begin(), png->end());
    MutexLock lock(mutex_);
    // At 256 files the whole store is emptied; an image asked for again is encoded anew.
    if (pngs_.size() >= kMostKeptImages) {
        pngs_.clear();
    }
    pngs_[id] = file;
    return file;
}

void DisplayScreen::stop() {
    MutexLock lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
}

}  // namespace orvo

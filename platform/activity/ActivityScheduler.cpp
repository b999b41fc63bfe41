/*
 * Keeps two tables under one mutex, criteria by activity name and registered entries by activity
 * name, and turns them into timed handler calls. A description has to be loaded before its
 * activities can be registered; registration copies the schedule into an entry, queues the
 * check-in call and schedules the first run. Each run checks that it is still current, calls the
 * handler and schedules its successor, so a repeating activity is a chain of single delayed
 * blocks.
 */
#include "platform/activity/ActivityScheduler.h"

#include <cerrno>
#include <chrono>
#include <map>

#include "platform/core/Files.h"
#include "platform/core/PropertyList.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/dispatch/Queue.h"

namespace orvo {

namespace {

Mutex schedulerMutex;

// Apart from the generation, the fields are filled in before the entry enters the table and are
// not reassigned afterwards, which is why they are read without the mutex.
struct Entry {
    std::shared_ptr<BackgroundActivity> activity;
    ActivityScheduler::Handler handler;
    std::shared_ptr<Queue> queue;
    Clock::Duration interval{};
    Clock::Duration delay{};
    bool repeating = true;
    // Runs scheduled for an older generation are dropped.
    std::uint64_t generation ORVO_GUARDED_BY(schedulerMutex) = 0;
};
std::map<std::string, Dictionary>& criteriaByName() ORVO_REQUIRES(schedulerMutex) {
    // Allocated once and never deleted, so static destruction at exit does not take the table away
    // from queue threads.
    static auto* table = new std::map<std::string, Dictionary>();
    return *table;
}
std::map<std::string, std::shared_ptr<Entry>>& entries() ORVO_REQUIRES(schedulerMutex) {
    static auto* table = new std::map<std::string, std::shared_ptr<Entry>>();
    return *table;
}

Error posixError(int code, std::string description) {
    return Error{kPosixErrorDomain, code,
                 Dictionary{{kLocalizedDescriptionKey, Value(std::move(description))}}};
}

// Gives nullopt when the key is absent and a negative duration when the value is not a number or
// is below zero. Callers can thus default an absent key and still refuse a bad one.
std::optional<Clock::Duration> seconds(const Dictionary& criteria, const char* key) {
    const auto found = criteria.find(key);
    if (found == criteria.end()) {
        return std::nullopt;
    }
    const auto value = found->second.asReal();
    // Written as a negated >= so that NaN, which fails every such comparison, is refused too.
    if (!value || !(*value >= 0)) {
        return Clock::Duration(-1);
    }
    return std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(*value));
}

std::shared_ptr<Entry> entryFor(const std::string& name) {
    MutexLock lock(schedulerMutex);
    const auto found = entries().find(name);
    return found == entries().end() ? nullptr : found->second;
}

void runEntry(const std::shared_ptr<Entry>& entry, std::uint64_t generation);

// `by` after `from`, held at the clock's end for intervals too long to add.
Clock::Duration later(Clock::Duration from, Clock::Duration by) {
    // Comparing with the room left avoids computing a sum that overflows. The subtraction itself
    // stays in range only when `from` is zero or more.
    return by > Clock::Duration::max() - from ? Clock::Duration::max() : from + by;
}

// Runs the entry when the monotonic clock reaches `deadline`.
void schedule(const std::shared_ptr<Entry>& entry, Clock::Duration deadline) {
    std::uint64_t generation = 0;
    {
        MutexLock lock(schedulerMutex);
        generation = entry->generation;
    }
    // The block shares ownership of the entry, which therefore stays valid after resetForTesting()
    // has emptied the table.
    entry->queue->asyncAt(deadline, [entry, generation] { runEntry(entry, generation); });
}

void runEntry(const std::shared_ptr<Entry>& entry, std::uint64_t generation) {
    {
        MutexLock lock(schedulerMutex);
        // Comparing the pointer as well as the name drops blocks of an entry that was reset and
        // then registered again under the same name. The generation settles the rest: if a delayed
        // run and a runNow() both carry 1, whichever starts first raises it to 2 and the other
        // returns here.
        const auto found = entries().find(entry->activity->name());
        if (found == entries().end() || found->second != entry || entry->generation != generation) {
            return;
        }
        ++entry->generation;  // this run replaces whatever else was scheduled
    }
    // The next run is an interval after this one began, however long the handler takes.
    const auto began = Clock::monotonic();
    // The mutex is released by now, so a handler may call runNow() or register another activity
    // without deadlocking.
    entry->activity->setState(BackgroundActivity::kRun);
    entry->handler(*entry->activity);
    entry->activity->setState(BackgroundActivity::kWait);
    // A non-repeating entry stays in the table after its run: runNow() still works, and the name
    // cannot be registered again.
    if (entry->repeating) {
        schedule(entry, later(began, entry->interval));
    }
}

}  // namespace

Status ActivityScheduler::loadLaunchDescription(const std::string& path) {
    const auto bytes = Files::read(path);
    if (!bytes) {
        return bytes.error();
    }
    const auto description = PropertyList::parse(*bytes);
    const auto* activities = description ? description->find("Activities") : nullptr;
    if (activities == nullptr || !activities->isDictionary()) {
        return posixError(EINVAL, path + " has no \"Activities\" dictionary");
    }
    MutexLock lock(schedulerMutex);
    // Loading merges: a known name gets the new criteria and other names stay. Criteria that are
    // not a dictionary are skipped without an error. Entries already registered keep the copy they
    // were made with.
    for (const auto& [name, criteria] : *activities->dictionary()) {
        if (criteria.isDictionary()) {
            criteriaByName()[name] = *criteria.dictionary();
        }
    }
    return Status::success();
}

Status ActivityScheduler::registerWithCheckIn(const std::string& name, Handler handler) {
    auto entry = std::make_shared<Entry>();
    {
        MutexLock lock(schedulerMutex);
        const auto found = criteriaByName().find(name);
        if (found == criteriaByName().end() || entries().count(name) != 0) {
            return posixError(EINVAL, "no criteria for, or already registered: " + name);
        }
        const auto& criteria = found->second;
        const auto interval = seconds(criteria, "Interval");
        if (!interval || *interval <= Clock::Duration::zero()) {
            return posixError(EINVAL, name + " needs a positive \"Interval\"");
        }
        entry->interval = *interval;
        // An absent Delay becomes the interval; an invalid one arrives negative, which value_or()
        // keeps, so the next test refuses it. With Interval 60, no Delay gives 60 seconds, 0 is
        // accepted and -1 is refused.
        entry->delay = seconds(criteria, "Delay").value_or(*interval);
        if (entry->delay < Clock::Duration::zero()) {
            return posixError(EINVAL, name + " has an invalid \"Delay\"");
        }
        const auto repeating = criteria.find("Repeating");
        entry->repeating = repeating == criteria.end() || repeating->second.asBool().value_or(true);
        entry->activity = std::make_shared<BackgroundActivity>(name, criteria);
        entry->handler = std::move(handler);
        entry->queue = Queue::makeSerial("orvo.activity." + name);
        entries()[name] = entry;
    }
    // Queued before the first run is scheduled, so that the check-in comes first on the serial
    // queue. It leaves the generation alone and so does not cancel the pending run.
    entry->queue->async([entry] {
        entry->activity->setState(BackgroundActivity::kCheckIn);
        entry->handler(*entry->activity);
        entry->activity->setState(BackgroundActivity::kWait);
    });
    schedule(entry, later(Clock::monotonic(), entry->delay));
    return Status::success();
}

Status ActivityScheduler::runNow(const std::string& name) {
    auto entry = entryFor(name);
    if (!entry) {
        return posixError(ENOENT, "no activity registered as " + name);
    }
    // Passes the same generation check as a timed run, so it replaces the pending one and the next
    // run falls an interval after this one began. Two calls made before either block starts lead
    // to one run.
    schedule(entry, Clock::monotonic());
    return Status::success();
}

void ActivityScheduler::resetForTesting() {
    MutexLock lock(schedulerMutex);
    criteriaByName().clear();
    entries().clear();
}

}  // namespace orvo

/*
 * Keeps one process-wide weak reference under a mutex. Reading turns it into a shared pointer, so
 * the factory cannot vanish while a caller holds the result.
 */
#include "sso/core/HXMFactory.h"


#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace {

struct Holder {
    orvo::Mutex mutex;
    std::weak_ptr<HXMFactoryProtocol> factory ORVO_GUARDED_BY(mutex);
};

Holder& holder() {
    static Holder* instance = new Holder();  // outlives every static destructor
    return *instance;
}

}  // namespace

std::shared_ptr<HXMFactoryProtocol> HXMFactory::defaultFactory() {
    Holder& h = holder();
    orvo::MutexLock lock(h.mutex);
    return h.factory.lock();
}

// A null factory empties the reference, and defaultFactory() then answers none.
void HXMFactory::setDefaultFactory(const std::shared_ptr<HXMFactoryProtocol>& factory) {
    Holder& h = holder();
    orvo::MutexLock lock(h.mutex);
    h.factory = factory;
}

#include "sso/core/HXMFactory.h"

#include <mutex>

namespace {

struct Holder {
    std::mutex mutex;
    std::weak_ptr<HXMFactoryProtocol> factory;
};

Holder& holder() {
    static Holder* instance = new Holder();  // outlives every static destructor
    return *instance;
}

}  // namespace

std::shared_ptr<HXMFactoryProtocol> HXMFactory::defaultFactory() {
    Holder& h = holder();
    std::lock_guard lock(h.mutex);
    return h.factory.lock();
}

void HXMFactory::setDefaultFactory(const std::shared_ptr<HXMFactoryProtocol>& factory) {
    Holder& h = holder();
    std::lock_guard lock(h.mutex);
    h.factory = factory;
}

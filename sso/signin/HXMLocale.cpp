/*
 * Keeps a process-wide map from identifier to factory, filled by registration and read by lookup.
 * Tables are not stored: each successful lookup runs the factory.
 */
#include "sso/signin/HXMLocale.h"

#include <map>

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"
#include "sso/signin/HXMStringTables.h"

namespace {

struct Registry {
    orvo::Mutex mutex;
    std::map<std::string, HXMLocale::Factory, std::less<>> factories ORVO_GUARDED_BY(mutex);
};

Registry& registry() {
    static Registry* instance = new Registry();  // outlives every static destructor
    return *instance;
}

}  // namespace

void HXMLocale::initResources() {
    HXMRegisterStringTables();
}

void HXMLocale::registerTable(std::string identifier, Factory factory) {
    Registry& r = registry();
    orvo::MutexLock lock(r.mutex);
    r.factories.insert_or_assign(std::move(identifier), std::move(factory));
}

std::shared_ptr<HXMLocale> HXMLocale::tableWithIdentifier(std::string_view identifier) {
    Factory factory;
    {
        Registry& r = registry();
        orvo::MutexLock lock(r.mutex);
        const auto it = r.factories.find(identifier);
        if (it == r.factories.end()) {
            return nullptr;
        }
        // Copied so that the factory runs after the lock is released; a factory that used the
        // registry itself would otherwise block on the same mutex.
        factory = it->second;
    }
    return factory();
}

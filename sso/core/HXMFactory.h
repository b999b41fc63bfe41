// HXMFactory: the holder of the process's default service factory (HXMFactoryProtocol).
//
// The library's worker installs itself as the default factory when it is made and removes itself
// when it goes away; until then, and afterwards, defaultFactory() answers none. The holder does
// not keep the factory alive: it holds a weak reference, so a factory that is gone reads as none
// even before it is removed.
//
// Threads: any thread; the reference is guarded by the holder's lock.
#pragma once

#include <memory>

#include "sso/core/HXMFactoryProtocol.h"

class HXMFactory {
public:
    HXMFactory() = delete;

    static std::shared_ptr<HXMFactoryProtocol> defaultFactory();
    static void setDefaultFactory(const std::shared_ptr<HXMFactoryProtocol>& factory);
};

// orvo::RemoteViewController: the host side of a view controller whose screens another
// extension draws.
//
// A host derives from it, names the protocol that it expects the service side to speak
// (serviceInterfaceName()) and the one that it exports itself (exportedInterfaceName(); the
// derived class adopts that protocol). Once UIExtension::instantiateViewController() has
// connected it, serviceViewControllerProxy() is the service side's object (null before and after
// a failed connection). The modal presentation style is read by whoever presents it
// (kModalPresentationFormSheet and the other values are the platform's numbers).
//
// Ownership: held by std::shared_ptr (the host and whoever presents it). Threads: every member
// may be called from any thread; the proxy and the style are read and written whole.
#pragma once

#include "platform/dispatch/Mutex.h"

#include <memory>
#include <string>

#include "platform/remoteview/RemoteInterface.h"

namespace orvo {

inline constexpr int kModalPresentationFullScreen = 0;
inline constexpr int kModalPresentationFormSheet = 2;

class RemoteViewController : public virtual RemoteInterface {
public:
    RemoteViewController() = default;
    RemoteViewController(const RemoteViewController&) = delete;
    RemoteViewController& operator=(const RemoteViewController&) = delete;

    virtual std::string serviceInterfaceName() const = 0;
    virtual std::string exportedInterfaceName() const = 0;

    std::shared_ptr<RemoteInterface> serviceViewControllerProxy() const;
    int modalPresentationStyle() const;
    void setModalPresentationStyle(int style);

private:
    friend class UIExtension;
    void attachServiceProxy(std::shared_ptr<RemoteInterface> proxy);

    mutable orvo::Mutex mutex_;
    std::shared_ptr<RemoteInterface> serviceProxy_ ORVO_GUARDED_BY(mutex_);
    int modalPresentationStyle_ ORVO_GUARDED_BY(mutex_) = kModalPresentationFullScreen;
};

}  // namespace orvo

/*
 * Answers questions about the device from files under the device root, from the kernel's interface
 * list and from uname. File lookups pass through readText or versionValue, which turn a missing or
 * unusable file into an empty optional, and the public methods then return that or choose a
 * fallback. One process-wide mutex covers both the test interface source and the making of the
 * vendor identifier. No answer is kept in memory here, so each call follows the current device
 * root.
 */
#include "platform/device/DeviceFacts.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <filesystem>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/core/PropertyList.h"
#include "platform/core/Uuid.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo {

namespace {

constexpr const char* kUniqueDeviceIdentifierFile = "/System/UniqueDeviceID";
constexpr const char* kVendorIdentifierFolder = "/var/mobile/Library/Identifiers";
constexpr const char* kVersionFile = "/System/version.plist";

// Guards the test source and serialises the making of the vendor identifier.
Mutex& factsMutex() {
    static auto* mutex = new Mutex();  // outlives every static destructor
    return *mutex;
}

// Hands out a reference to guarded state, so the caller must hold factsMutex() for as long as it
// uses the result, not only during the call.
DeviceFacts::InterfaceSource& testSource() ORVO_REQUIRES(factsMutex()) {
    static auto* source = new DeviceFacts::InterfaceSource();
    return *source;
}

// Requires a non-null ifa_addr, which systemInterfaces() checks first. A family other than the
// three handled keeps the default Family::other and an empty address.
InterfaceAddress entryOf(const ifaddrs& entry) {
    InterfaceAddress address;
    address.name = entry.ifa_name != nullptr ? entry.ifa_name : "";
    const int family = entry.ifa_addr->sa_family;
    // Large enough for either family's text, and zero-filled, so a failed conversion leaves an
    // empty string.
    char text[INET6_ADDRSTRLEN] = {};
    if (family == AF_INET) {
        address.family = InterfaceAddress::Family::ipv4;
        const auto* in = reinterpret_cast<const sockaddr_in*>(entry.ifa_addr);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        address.address = text;
    } else if (family == AF_INET6) {
        address.family = InterfaceAddress::Family::ipv6;
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(entry.ifa_addr);
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        address.address = text;
    } else if (family == AF_PACKET) {
        address.family = InterfaceAddress::Family::link;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry.ifa_addr);
        address.hardwareType = link->sll_hatype;
        // sll_halen says how many bytes of sll_addr are in use, for example 6 for Ethernet.
        address.hardwareAddress.assign(link->sll_addr, link->sll_addr + link->sll_halen);
    }
    return address;
}

std::optional<std::vector<InterfaceAddress>> systemInterfaces() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return std::nullopt;
    }
    std::vector<InterfaceAddress> addresses;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // getifaddrs() may list an interface without an address, and entryOf() would dereference
        // the null pointer.
        if (entry->ifa_addr != nullptr) {
            addresses.push_back(entryOf(*entry));
        }
    }
    // The entries hold their own copies of names and bytes, so the list can be released here.
    freeifaddrs(list);
    return addresses;
}

std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    // For " abc\n" first is 1 and last is 3, so substr(1, 3) gives "abc". A text of blanks only
    // has no first position and must be caught before the subtraction.
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

std::optional<std::string> readText(const std::string& path) {
    const auto bytes = Files::read(path);
    if (!bytes) {
        return std::nullopt;
    }
    auto text = trimmed(std::string(bytes->begin(), bytes->end()));
    return text.empty() ? std::nullopt : std::optional(text);
}

// Writes the text to a new private file; false when the file exists or cannot be written.
bool writePrivateFile(const std::string& path, const std::string& text) {
    // O_EXCL makes checking and creating one step, so of several processes only one gets the file.
    // The umask can take bits away from the mode given to open, hence the fchmod that sets 0600
    // exactly.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    ::fchmod(fd, 0600);
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

std::optional<Value> versionValue(std::string_view key) {
    const auto bytes = Files::read(DeviceRoot::path(kVersionFile));
    const auto plist = PropertyList::parse(bytes ? *bytes : Data());  // no file, no values
    const Value* value = plist ? plist->find(key) : nullptr;
    // The pointer leads into the local plist, so the value is copied out before that is destroyed.
    return value ? std::optional(*value) : std::nullopt;
}

}  // namespace

std::optional<std::vector<InterfaceAddress>> DeviceFacts::interfaces() {
    InterfaceSource source;
    {
        MutexLock lock(factsMutex());
        // The source is copied under the lock and called after it is released, so neither a test's
        // function nor getifaddrs() runs while holding the mutex that vendorIdentifier() needs.
        source = testSource();
    }
    return source ? source() : systemInterfaces();
}

InterfaceRole DeviceFacts::interfaceRoleOf(std::string_view name) {
    // Prefixes are compared with case and from the start: "enp3s0" matches "en", while "eth0"
    // needs its own entry.
    for (std::string_view prefix : {"en", "eth", "wl"}) {
        if (name.starts_with(prefix)) {
            return InterfaceRole::primary;
        }
    }
    for (std::string_view prefix : {"ppp", "wwan"}) {
        if (name.starts_with(prefix)) {
            return InterfaceRole::cellular;
        }
    }
    return InterfaceRole::none;
}

std::optional<std::string> DeviceFacts::uniqueDeviceIdentifier() {
    return readText(DeviceRoot::path(kUniqueDeviceIdentifierFile));
}

std::optional<std::string> DeviceFacts::vendorIdentifier() {
    // The lock keeps threads of this process from making two identifiers; the exclusive create in
    // writePrivateFile() does the same between processes. It is held from the first read to the
    // write, since releasing it between them would let a second thread also find no file.
    MutexLock lock(factsMutex());
    const std::string folder = DeviceRoot::path(kVendorIdentifierFolder);
    const std::string path = folder + "/vendor";
    if (auto existing = readText(path)) {
        return existing;
    }
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    // Covers two cases at once: a folder that could not be created fails here, which is why the
    // error above may be ignored, and one that already existed with wider permissions is narrowed
    // to 0700.
    if (::chmod(folder.c_str(), 0700) != 0) {
        return std::nullopt;
    }
    const std::string made = Uuid::make().string();
    if (!writePrivateFile(path, made)) {
        return readText(path);  // another process made it first
    }
    return made;
}

std::string DeviceFacts::model() {
    // A model entry that is not text is treated like a missing one and falls through to the
    // kernel's name.
    if (auto value = versionValue("model"); value && value->text()) {
        return *value->text();
    }
    utsname name{};
    return uname(&name) == 0 ? std::string(name.sysname) : std::string("Linux");
}

double DeviceFacts::frameworkVersion() {
    if (auto value = versionValue("frameworkVersion"); value && value->isNumber()) {
        return value->asReal().value_or(kFrameworkVersion);
    }
    return kFrameworkVersion;
}

void DeviceFacts::setInterfacesForTesting(InterfaceSource source) {
    MutexLock lock(factsMutex());
    testSource() = std::move(source);
}

}  // namespace orvo

/*
 * Keeps two optional texts and derives a third from them on demand. Changes to either text go
 * through setPart, which drops the derived string, and principalString rebuilds it at the next
 * request. Equality, hash and description start from that string, while copying and archiving work
 * on the two parts. Methods call each other with the lock held, so the mutex has to be recursive.
 */
#include "sso/core/HXFPrincipal.h"

#include <algorithm>
#include <functional>

#include "platform/core/StringFormat.h"
#include "platform/dispatch/RecursiveMutexLock.h"

namespace {

std::string replaced(std::string text, char from, char to) {
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

std::string unescapedUserName(std::string_view escaped) {
    return replaced(replaced(std::string(escaped), '#', ' '), '%', '@');
}

// A missing key and a value that is not text both give none. The result is a view, which
// initWithCoder passes straight on to be copied by setPart.
HXFText partIn(const orvo::Dictionary& coder, const char* key) {
    const auto it = coder.find(key);
    return it != coder.end() && it->second.isText() ? HXFText(*it->second.text()) : std::nullopt;
}

}  // namespace

std::string HXFPrincipalEscapedUserName(std::string_view userName) {
    return replaced(replaced(std::string(userName), ' ', '#'), '@', '%');
}

std::shared_ptr<HXFPrincipal> HXFPrincipal::principalWithUserName(HXFText userName, HXFText realm) {
    auto principal = std::make_shared<HXFPrincipal>();
    principal->setUserName(userName);
    principal->setRealm(realm);
    return principal;
}

std::shared_ptr<HXFPrincipal> HXFPrincipal::principalWithPrincipalString(HXFText principalString) {
    auto principal = std::make_shared<HXFPrincipal>();
    principal->setPrincipalString(principalString);
    return principal;
}

std::shared_ptr<HXFPrincipal> HXFPrincipal::initWithCoder(const orvo::Dictionary& coder) {
    return principalWithUserName(partIn(coder, kHXFPrincipalNameKey),
                                 partIn(coder, kHXFPrincipalRealmKey));
}

std::optional<std::string> HXFPrincipal::userName() const {
    orvo::RecursiveMutexLock lock(mutex_);
    return userName_;
}

std::optional<std::string> HXFPrincipal::realm() const {
    orvo::RecursiveMutexLock lock(mutex_);
    return realm_;
}

void HXFPrincipal::setUserName(HXFText userName) {
    orvo::RecursiveMutexLock lock(mutex_);
    setPart(userName_, userName);
}

void HXFPrincipal::setRealm(HXFText realm) {
    orvo::RecursiveMutexLock lock(mutex_);
    setPart(realm_, realm);
}

void HXFPrincipal::setPart(std::optional<std::string>& part, HXFText value) {
    // Empty becomes none before the comparison, so setting "" on an absent part counts as no
    // change and keeps the cache.
    if (value && value->empty()) {
        value.reset();
    }
    if (part == value) {
        return;
    }
    part = value ? std::optional<std::string>(*value) : std::nullopt;
    releaseCaches();
}

std::optional<std::string> HXFPrincipal::principalString() const {
    orvo::RecursiveMutexLock lock(mutex_);
    if (!principalString_ && userName_ && realm_) {
        // The middle "@" of the format is literal: user name "ann lee@x" and realm "R" give
        // "ann#lee%x@R".
        principalString_ =
            orvo::formatString("%@@%@", HXFPrincipalEscapedUserName(*userName_), *realm_);
    }
    return principalString_;
}

void HXFPrincipal::setPrincipalString(HXFText principalString) {
    orvo::RecursiveMutexLock lock(mutex_);
    if (!principalString) {
        setUserName(std::nullopt);
        setRealm(std::nullopt);
        return;
    }
    // This compares with the cached string only; when nothing is cached the text is parsed, and
    // setPart still skips parts that are equal.
    if (principalString_ == *principalString) {
        return;
    }
    // Exactly one "@" is accepted: "a%b@R" splits at index 3 into "a@b" and "R", while "a@b@R"
    // leaves both parts as they were.
    const auto at = principalString->find('@');
    if (at == std::string_view::npos ||
        principalString->find('@', at + 1) != std::string_view::npos) {
        return;
    }
    // The unescaped text is a temporary that lives until the call returns, long enough for setPart
    // to copy it from the view.
    setUserName(unescapedUserName(principalString->substr(0, at)));
    setRealm(principalString->substr(at + 1));
}

void HXFPrincipal::releaseCaches() const {
    orvo::RecursiveMutexLock lock(mutex_);
    principalString_.reset();
}

std::string HXFPrincipal::description() const {
    if (auto string = principalString()) {
        return *string;
    }
    orvo::RecursiveMutexLock lock(mutex_);
    return orvo::formatString("%@@%@",
                              userName_ ? HXFPrincipalEscapedUserName(*userName_) : "<NULL>",
                              realm_.value_or("<NULL>"));
}

bool HXFPrincipal::isEqual(const HXFPrincipal* other) const {
    if (other == this) {
        return true;
    }
    if (other == nullptr) {
        return false;
    }
    // Each principalString call releases its lock before the other starts, so two threads
    // comparing the same pair in opposite order cannot deadlock.
    const auto theirs = other->principalString();
    return theirs && theirs == principalString();
}

// Equal principals hash alike because both sides use the same string. The hash changes with the
// parts, so a principal used as a key in a hashed container must not be modified.
std::size_t HXFPrincipal::hash() const {
    const auto string = principalString();
    return string ? std::hash<std::string>{}(*string) : 0;
}

std::shared_ptr<HXFPrincipal> HXFPrincipal::copy() const {
    orvo::RecursiveMutexLock lock(mutex_);
    // The arguments are views into this object's strings; the lock held here keeps them valid
    // until the new principal has copied them.
    return principalWithUserName(userName_, realm_);
}

void HXFPrincipal::encodeWithCoder(orvo::Dictionary& coder) const {
    orvo::RecursiveMutexLock lock(mutex_);
    if (userName_) {
        coder.insert_or_assign(kHXFPrincipalNameKey, *userName_);
    }
    if (realm_) {
        coder.insert_or_assign(kHXFPrincipalRealmKey, *realm_);
    }
}

// The participant ids and names of every stored User, read on the data manager's private-queue
// context (tests only).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/entities/QVKUser.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"
#include "sync/QVKData.h"

inline std::vector<std::pair<std::int64_t, std::string>> storedUsers(const QVKData& data) {
    std::vector<std::pair<std::int64_t, std::string>> users;
    const auto& context = data.privateQueueContext();
    context->performAndWait([&] {
        const auto found = context->fetch(orvo::store::FetchRequest("User"));
        for (const auto& object : found.valueOr(orvo::store::ObjectList{})) {
            auto user = std::dynamic_pointer_cast<QVKUser>(object);
            users.emplace_back(user->ID(), user->username().value_or(""));
        }
    });
    return users;
}

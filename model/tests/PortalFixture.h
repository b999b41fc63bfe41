// Portal JSON for the model's tests: the fixture files of model/tests/fixtures, parsed, JSON
// written in a test, and the members of a parsed object reached by a path of keys and indices.
//   const orvo::Value project = PortalFixture::load("conditional_form_project.json");
//   const orvo::Array& groups = PortalFixture::array(project, {"forms", 0, "question_groups"});
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "platform/core/Files.h"
#include "platform/core/Json.h"
#include "platform/core/Value.h"

class PortalFixture {
public:
    using Step = std::variant<const char*, int>;

    static orvo::Value load(std::string_view name) {
        const std::filesystem::path path = std::filesystem::path(VELMAR_MODEL_FIXTURES_DIR) / name;
        const auto bytes = orvo::Files::read(path);
        EXPECT_TRUE(bytes) << path;
        const std::string text = bytes ? std::string(bytes->begin(), bytes->end()) : "";
        const auto value = orvo::Json::parse(text);
        EXPECT_TRUE(value) << path;
        return value.valueOr(orvo::Value());
    }

    // JSON written in a test.
    static orvo::Value parse(std::string_view text) {
        const auto value = orvo::Json::parse(text);
        EXPECT_TRUE(value) << text;
        return value.valueOr(orvo::Value());
    }

    // The member at the path; a missing step fails the test and gives the JSON null.
    static const orvo::Value& at(const orvo::Value& root, std::initializer_list<Step> path) {
        static const orvo::Value kMissing;
        const orvo::Value* current = &root;
        for (const Step& step : path) {
            current = member(*current, step);
            if (current == nullptr) {
                ADD_FAILURE() << "no fixture member at a step of the path";
                return kMissing;
            }
        }
        return *current;
    }

    static const orvo::Array& array(const orvo::Value& root, std::initializer_list<Step> path) {
        static const orvo::Array kEmpty;
        const orvo::Array* found = at(root, path).array();
        EXPECT_NE(found, nullptr) << "the fixture member is not an array";
        return found != nullptr ? *found : kEmpty;
    }

private:
    static const orvo::Value* member(const orvo::Value& value, const Step& step) {
        if (const auto* key = std::get_if<const char*>(&step)) {
            return value.find(*key);
        }
        const orvo::Array* elements = value.array();
        const auto index = static_cast<std::size_t>(std::get<int>(step));
        return elements != nullptr && index < elements->size() ? &(*elements)[index] : nullptr;
    }
};

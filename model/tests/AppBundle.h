// AppBundle: the app's own resources (app/resources of the source tree: its localisation tables
// and HTML page) as the main bundle while the object lives.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/core/Bundle.h"

class AppBundle {
public:
    AppBundle() {
        const auto folder = std::filesystem::path(VELMAR_MODEL_FIXTURES_DIR)
                                .parent_path()
                                .parent_path()
                                .parent_path() /
                            "app" / "resources";
        orvo::Bundle::setMain(std::make_shared<orvo::Bundle>(folder.lexically_normal().string()));
    }
    ~AppBundle() { orvo::Bundle::setMain(nullptr); }
    AppBundle(const AppBundle&) = delete;
    AppBundle& operator=(const AppBundle&) = delete;
};

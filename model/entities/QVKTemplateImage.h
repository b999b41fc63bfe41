// QVKTemplateImage: a named image of the app's image assets, always drawn as a template image
// (its shape tinted with the current tint colour). The model only names the image; the screens
// load and draw it. A plain value.
#pragma once

#include <string>

struct QVKTemplateImage {
    std::string name;

    friend bool operator==(const QVKTemplateImage&, const QVKTemplateImage&) = default;
};

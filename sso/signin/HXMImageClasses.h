// The compiled-in image classes: one per PNG, HXM_<name>_PNG (HXM_blueButton_PNG,
// HXM_blueButton_2x_PNG), each wrapping its byte array HXM_<name>_bytes. data() is a new copy of
// the bytes; image() a platform image made from them at scale 1. HXMImageDataForClassName()
// finds a class by its name, the way HXMImageWithName looks images up; the classes form a static
// table, complete before any dialog exists. Stateless; any thread.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "platform/core/Value.h"
#include "platform/ui/Image.h"
#include "sso/signin/HXMImageBytes.h"

#define HXM_DECLARE_IMAGE_CLASS(name)                                                              \
    class HXM_##name##_PNG {                                                                       \
    public:                                                                                        \
        orvo::Data data() const {                                                                  \
            return orvo::Data(HXM_##name##_bytes, HXM_##name##_bytes + HXM_##name##_bytes_length); \
        }                                                                                          \
        std::shared_ptr<orvo::Image> image() const {                                               \
            auto made = orvo::Image::fromPng(data(), 1);                                           \
            return made ? *made : nullptr;                                                         \
        }                                                                                          \
    };
HXM_IMAGE_NAMES(HXM_DECLARE_IMAGE_CLASS)
#undef HXM_DECLARE_IMAGE_CLASS

// The data of the image class with that name ("HXM_blueButton_2x_PNG"), or none.
std::optional<orvo::Data> HXMImageDataForClassName(std::string_view className);

// QVKImagePickerController: the photo-library picker of the bug-form editor's add row; it rotates
// with the device into all four interface orientations. Main queue.
#pragma once

#include "platform/ui/ImagePickerController.h"

class QVKImagePickerController : public orvo::ImagePickerController {
public:
    static constexpr unsigned kAllOrientations = 30;  // portrait, upside down, both landscapes

    unsigned supportedInterfaceOrientations() const override { return kAllOrientations; }
};

// orvo::DeviceProperties: the device-properties service: internal-build flag, carrier name and
// the device's identifiers.
//
// Answers come from the property list "<root>/System/DeviceProperties.plist", a dictionary with
// "InternalBuild" (boolean), "CarrierInstall" (boolean: a carrier's install), "CarrierName",
// "UniqueDeviceID" and "InverseDeviceID" (texts); a missing file, key or empty text is no answer
// (false for the flag).
//
// Test seam: setAnswersForTesting() replaces the file with given answers, in one of three modes:
// normal (the answers as given), empty (the service answers nothing) or hang (the service does
// not answer: each query blocks for kHangTimeout and then gives nothing, as a caller's timeout
// would). clearAnswersForTesting() returns to the file. Thread-safe.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace orvo {

class DeviceProperties {
public:
    static constexpr auto kHangTimeout = std::chrono::milliseconds(200);

    struct Answers {
        enum class Mode { normal, empty, hang };
        Mode mode = Mode::normal;
        bool internalBuild = false;
        std::optional<std::string> carrierName;
        std::optional<std::string> uniqueDeviceIdentifier;
        std::optional<std::string> inverseDeviceIdentifier;
        bool carrierInstall = false;  // last, so that older initialisers keep their meaning
    };

    static bool isInternalBuild();
    static bool isCarrierInstall();
    static std::optional<std::string> carrierName();
    static std::optional<std::string> uniqueDeviceIdentifier();
    static std::optional<std::string> inverseDeviceIdentifier();

    static void setAnswersForTesting(Answers answers);
    static void clearAnswersForTesting();
};

}  // namespace orvo

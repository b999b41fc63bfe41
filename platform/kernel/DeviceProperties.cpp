/*
 * Answers each query afresh through current(), which takes the test's answers if any are set and
 * otherwise reads and parses the property list again. Nothing from the file is cached, so a
 * changed file shows at the next query. Each public getter picks one field of that result.
 */
#include "platform/kernel/DeviceProperties.h"

#include <thread>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/core/PropertyList.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo {

namespace {

Mutex answersMutex;
std::optional<DeviceProperties::Answers> testAnswers ORVO_GUARDED_BY(answersMutex);

// Folds a missing key, a value that is not text and an empty text into one "no answer", so callers
// need to test only the optional.
std::optional<std::string> nonEmpty(const Value* value) {
    if (!value || !value->text() || value->text()->empty()) {
        return std::nullopt;
    }
    return *value->text();
}

DeviceProperties::Answers fromFile() {
    DeviceProperties::Answers answers;
    auto bytes = Files::read(DeviceRoot::path("/System/DeviceProperties.plist"));
    auto plist = PropertyList::parse(bytes ? *bytes : Data());  // no file, no property list
    // A list that does not parse, or whose top level is no dictionary, leaves the defaults: both
    // flags false and no texts.
    if (!plist || !plist->isDictionary()) {
        return answers;
    }
    const Value* internal = plist->find("InternalBuild");
    // The type is checked first, so a key of another type counts as false rather than being
    // converted.
    answers.internalBuild = internal && internal->isBool() && internal->asBool().value_or(false);
    const Value* carrier = plist->find("CarrierInstall");
    answers.carrierInstall = carrier && carrier->isBool() && carrier->asBool().value_or(false);
    answers.carrierName = nonEmpty(plist->find("CarrierName"));
    answers.uniqueDeviceIdentifier = nonEmpty(plist->find("UniqueDeviceID"));
    answers.inverseDeviceIdentifier = nonEmpty(plist->find("InverseDeviceID"));
    return answers;
}

DeviceProperties::Answers current() {
    std::optional<DeviceProperties::Answers> answers;
    {
        // Held just for the copy: file reading and the simulated hang happen unlocked, so a
        // hanging query does not block other queries or a change of answers.
        MutexLock guard(answersMutex);
        answers = testAnswers;
    }
    if (!answers) {
        return fromFile();
    }
    using Mode = DeviceProperties::Answers::Mode;
    if (answers->mode == Mode::hang) {
        std::this_thread::sleep_for(DeviceProperties::kHangTimeout);
    }
    // Hang mode arrives here too after its sleep, so it and empty mode drop whatever other fields
    // the test set.
    if (answers->mode != Mode::normal) {
        return {};
    }
    return *answers;
}

}  // namespace

bool DeviceProperties::isInternalBuild() {
    return current().internalBuild;
}

bool DeviceProperties::isCarrierInstall() {
    return current().carrierInstall;
}

std::optional<std::string> DeviceProperties::carrierName() {
    return current().carrierName;
}

std::optional<std::string> DeviceProperties::uniqueDeviceIdentifier() {
    return current().uniqueDeviceIdentifier;
}

std::optional<std::string> DeviceProperties::inverseDeviceIdentifier() {
    return current().inverseDeviceIdentifier;
}

void DeviceProperties::setAnswersForTesting(Answers answers) {
    MutexLock guard(answersMutex);
    testAnswers = std::move(answers);
}

void DeviceProperties::clearAnswersForTesting() {
    MutexLock guard(answersMutex);
    testAnswers.reset();
}

}  // namespace orvo

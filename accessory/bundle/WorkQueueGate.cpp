/*
 * Pairs a counter with a semaphore: a park is counted before its waiting block is queued, and a
 * release is subtracted before its signal is sent.
 */
#include "accessory/bundle/WorkQueueGate.h"

#include "platform/dispatch/MutexLock.h"

WorkQueueGate::WorkQueueGate(std::string label)
    : queue_(orvo::Queue::makeSerial(std::move(label))),
      semaphore_(std::make_shared<orvo::Semaphore>(0)) {}

WorkQueueGate::~WorkQueueGate() {
    const long left = outstanding();
    for (long i = 0; i < left; ++i) {
        semaphore_->signal();
    }
}

void WorkQueueGate::park() {
    {
        orvo::MutexLock lock(mutex_);
        ++outstanding_;
    }
    // Captures the semaphore and not the gate, so a waiting block can outlive the gate.
    queue_->async([semaphore = semaphore_] { semaphore->wait(); });
}

void WorkQueueGate::releaseOne() {
    {
        orvo::MutexLock lock(mutex_);
        --outstanding_;
    }
    semaphore_->signal();
}

void WorkQueueGate::releaseAll() {
    long signals = 1;
    {
        orvo::MutexLock lock(mutex_);
        // With 3 outstanding it sends 3 signals and leaves 0; with 0 it sends 1 and leaves -1.
        signals = outstanding_ > 1 ? outstanding_ : 1;
        outstanding_ -= signals;
    }
    for (long i = 0; i < signals; ++i) {
        semaphore_->signal();
    }
}

long WorkQueueGate::outstanding() const {
    orvo::MutexLock lock(mutex_);
    return outstanding_;
}

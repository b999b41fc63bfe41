/*
 * Keeps a request and its two callbacks as three separately locked values: getters return copies
 * made under the lock, setters move the new value in. No block is called here, so none runs while
 * the lock is held. Reading all three takes three locks, so a setter on another thread can fall
 * between them.
 */
#include "sync/QVKBoxedRequest.h"

#include "platform/dispatch/MutexLock.h"

std::shared_ptr<QVKBoxedRequest> QVKBoxedRequest::initWithRequest(orvo::net::UrlRequest request,
                                                                  QVKDataSuccessBlock successBlock,
                                                                  QVKErrorBlock errorBlock) {
    return std::make_shared<QVKBoxedRequest>(std::move(request), std::move(successBlock),
                                             std::move(errorBlock));
}

QVKBoxedRequest::QVKBoxedRequest(orvo::net::UrlRequest request, QVKDataSuccessBlock successBlock,
                                 QVKErrorBlock errorBlock)
    : request_(std::move(request)),
      successBlock_(std::move(successBlock)),
      errorBlock_(std::move(errorBlock)) {}

orvo::net::UrlRequest QVKBoxedRequest::request() const {
    orvo::MutexLock lock(mutex_);
    return request_;
}

void QVKBoxedRequest::setRequest(orvo::net::UrlRequest request) {
    orvo::MutexLock lock(mutex_);
    request_ = std::move(request);
}

QVKDataSuccessBlock QVKBoxedRequest::successBlock() const {
    orvo::MutexLock lock(mutex_);
    // The copy lets the caller run the block after the lock is released, even if setSuccessBlock()
    // replaces it in the meantime.
    return successBlock_;
}

void QVKBoxedRequest::setSuccessBlock(QVKDataSuccessBlock successBlock) {
    orvo::MutexLock lock(mutex_);
    successBlock_ = std::move(successBlock);
}

QVKErrorBlock QVKBoxedRequest::errorBlock() const {
    orvo::MutexLock lock(mutex_);
    return errorBlock_;
}

void QVKBoxedRequest::setErrorBlock(QVKErrorBlock errorBlock) {
    orvo::MutexLock lock(mutex_);
    errorBlock_ = std::move(errorBlock);
}

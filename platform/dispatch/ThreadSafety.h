// Annotations for clang's thread-safety analysis (-Wthread-safety).
//
// They say which lock guards a field (ORVO_GUARDED_BY), which locks a function expects held or
// not held (ORVO_REQUIRES, ORVO_EXCLUDES), the order in which locks are taken
// (ORVO_ACQUIRED_BEFORE, ORVO_ACQUIRED_AFTER) and how a lock type behaves (ORVO_CAPABILITY,
// ORVO_SCOPED_CAPABILITY, ORVO_ACQUIRE, ORVO_RELEASE, ORVO_RETURN_CAPABILITY). Under clang the
// compiler checks them at every use; other compilers read them as nothing. The lock types that
// carry them are orvo::Mutex and orvo::MutexLock, orvo::RecursiveMutex and
// orvo::RecursiveMutexLock (std::mutex carries none with libstdc++).
#pragma once

#if defined(__clang__)
#define ORVO_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ORVO_THREAD_ANNOTATION(x)
#endif

#define ORVO_CAPABILITY(name) ORVO_THREAD_ANNOTATION(capability(name))
#define ORVO_SCOPED_CAPABILITY ORVO_THREAD_ANNOTATION(scoped_lockable)
#define ORVO_GUARDED_BY(lock) ORVO_THREAD_ANNOTATION(guarded_by(lock))
#define ORVO_PT_GUARDED_BY(lock) ORVO_THREAD_ANNOTATION(pt_guarded_by(lock))
#define ORVO_ACQUIRED_BEFORE(...) ORVO_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define ORVO_ACQUIRED_AFTER(...) ORVO_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define ORVO_REQUIRES(...) ORVO_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ORVO_EXCLUDES(...) ORVO_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ORVO_ACQUIRE(...) ORVO_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define ORVO_RELEASE(...) ORVO_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define ORVO_TRY_ACQUIRE(...) ORVO_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define ORVO_ASSERT_CAPABILITY(lock) ORVO_THREAD_ANNOTATION(assert_capability(lock))
#define ORVO_RETURN_CAPABILITY(lock) ORVO_THREAD_ANNOTATION(lock_returned(lock))
// For the rare function whose locking the analysis cannot follow; say why where it is used.
#define ORVO_NO_THREAD_SAFETY_ANALYSIS ORVO_THREAD_ANNOTATION(no_thread_safety_analysis)

// Clang's thread-safety annotations, so that a Clang build with
// -Wthread-safety checks who holds which lock (.ci/run has that stage).
// Empty for other compilers.
#ifndef VELQUIN_COMMON_THREAD_ANNOTATIONS_H
#define VELQUIN_COMMON_THREAD_ANNOTATIONS_H

#if defined(__clang__)
#define VELQUIN_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VELQUIN_THREAD_ANNOTATION(x)
#endif

#define VELQUIN_CAPABILITY(name) VELQUIN_THREAD_ANNOTATION(capability(name))
#define VELQUIN_SCOPED_CAPABILITY VELQUIN_THREAD_ANNOTATION(scoped_lockable)
#define VELQUIN_GUARDED_BY(lock) VELQUIN_THREAD_ANNOTATION(guarded_by(lock))
#define VELQUIN_ACQUIRED_AFTER(...) VELQUIN_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define VELQUIN_REQUIRES(...) VELQUIN_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define VELQUIN_EXCLUDES(...) VELQUIN_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define VELQUIN_ACQUIRE(...) VELQUIN_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define VELQUIN_TRY_ACQUIRE(...) VELQUIN_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define VELQUIN_RELEASE(...) VELQUIN_THREAD_ANNOTATION(release_capability(__VA_ARGS__))

#endif  // VELQUIN_COMMON_THREAD_ANNOTATIONS_H

/* For measurement only, preloaded into karvo-read in the test machine:
 * every reading of the monotonic clock is 2 s (READY_TIMEOUT_MS) after the
 * one before, so each of the link's waits for the status ends after its
 * first read, on every transport alike. Other clocks are the system's. A
 * 32-bit program built with a 64-bit time_t reads the clock through
 * __clock_gettime64, which is taken the same way. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdatomic.h>
#include <time.h>

static const long STEP_S = 2;              /* one ready wait's limit */
static const long long START_S = 1000000;  /* far from 0, so no difference goes negative */
static atomic_long readings;

/* The next reading of the shortened monotonic clock, in seconds. */
static long long NextReadingS(void) { return START_S + STEP_S * atomic_fetch_add(&readings, 1); }

int clock_gettime(clockid_t clock, struct timespec* now) {
    if (clock != CLOCK_MONOTONIC) {
        static int (*system_clock)(clockid_t, struct timespec*);
        if (system_clock == NULL) {
            system_clock = (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
        }
        return system_clock(clock, now);
    }
    now->tv_sec = (time_t)NextReadingS();
    now->tv_nsec = 0;
    return 0;
}

#if defined(__i386__)
/* glibc's struct __timespec64 on i386: 64-bit seconds, 32-bit nanoseconds
 * and 32 bits of padding. */
struct TIMESPEC64 {
    long long tv_sec;
    long tv_nsec;
    long padding;
};

int __clock_gettime64(clockid_t clock, struct TIMESPEC64* now) {
    if (clock != CLOCK_MONOTONIC) {
        static int (*system_clock)(clockid_t, struct TIMESPEC64*);
        if (system_clock == NULL) {
            system_clock = (int (*)(clockid_t, struct TIMESPEC64*))dlsym(RTLD_NEXT, "__clock_gettime64");
        }
        return system_clock(clock, now);
    }
    now->tv_sec = NextReadingS();
    now->tv_nsec = 0;
    now->padding = 0;
    return 0;
}
#endif

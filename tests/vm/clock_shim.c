/* For measurement only, preloaded into karvo-read in the test machine:
 * every reading of the monotonic clock is 2 s (READY_TIMEOUT_MS) after the
 * one before, so each of the link's waits for the status ends after its
 * first read, on every transport alike. Other clocks are the system's. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdatomic.h>
#include <time.h>

static const long STEP_S = 2;              /* one ready wait's limit */
static const time_t START_S = 1000000;     /* far from 0, so no difference goes negative */

int clock_gettime(clockid_t clock, struct timespec* now) {
    static atomic_long readings;
    if (clock != CLOCK_MONOTONIC) {
        static int (*system_clock)(clockid_t, struct timespec*);
        if (system_clock == NULL) {
            system_clock = (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
        }
        return system_clock(clock, now);
    }
    now->tv_sec = START_S + STEP_S * atomic_fetch_add(&readings, 1);
    now->tv_nsec = 0;
    return 0;
}

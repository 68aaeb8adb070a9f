// Window timers on QTimer: WM_TIMER to the dialog (or the timer procedure)
// about every interval. A tick that falls due while a handler still runs is
// delivered once afterwards, never piled up, as the system's timer message is.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <map>
#include <memory>

#include "platform/win/testing.h"
#include "platform/win/user/user_window.h"
#include "platform/win/winapi.h"

namespace {

constexpr int TIMER_RESOLUTION_MS = 10;  // no tick comes faster than the system timer
constexpr UINT FIRST_FREE_TIMER_ID = 0x100;  // ids for timers without a window

using TIMER_KEY = std::pair<uintptr_t, UINT>;  // window handle value, timer id

std::map<TIMER_KEY, QTimer*>& Timers() {
    static auto* timers = new std::map<TIMER_KEY, QTimer*>;
    return *timers;
}

UINT NextFreeTimerId = FIRST_FREE_TIMER_ID;
int TimerFailuresPending = 0;  // set by FailTimerCreations

DWORD MillisecondsSinceStart() {
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return DWORD(clock.elapsed());
}

void StopTimer(std::map<TIMER_KEY, QTimer*>::iterator at) {
    QTimer* timer = at->second;
    Timers().erase(at);
    timer->stop();
    timer->deleteLater();  // it may be the timer whose tick is running now
}

void Tick(HWND hwnd, UINT id, TIMERPROC proc) {
    DISPATCH_SCOPE scope;
    if (hwnd && !IsWindow(hwnd)) {
        KillTimer(hwnd, id);
        return;
    }
    if (proc) {
        proc(hwnd, WM_TIMER, id, MillisecondsSinceStart());
    } else {
        CallDialogProc(hwnd, WM_TIMER, WPARAM(id), 0);
    }
}

}  // namespace

UINT SetTimer(HWND hwnd, UINT idEvent, UINT elapseMs, TIMERPROC timerProc) {
    if (hwnd ? !IsWindow(hwnd) : !timerProc) return 0;
    if (!QCoreApplication::instance()) return 0;
    if (TimerFailuresPending > 0) {
        --TimerFailuresPending;
        return 0;
    }
    if (!hwnd) idEvent = NextFreeTimerId++;
    const TIMER_KEY key{reinterpret_cast<uintptr_t>(hwnd), idEvent};
    auto existing = Timers().find(key);
    if (existing != Timers().end()) StopTimer(existing);  // set again: starts over

    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(true);
    const int intervalMs = std::max<int>(int(elapseMs), TIMER_RESOLUTION_MS);
    // Each tick arms the next one before it is handled: Qt would not
    // re-enter a timer whose tick is running, so a modal loop that the
    // handler opens (a message box) would otherwise see no ticks. The next
    // tick is due one interval after the last one was due, not after it was
    // handled, so the rate holds; ticks missed while a long handler ran are
    // dropped, never piled up.
    auto clock = std::make_shared<QElapsedTimer>();
    auto dueMs = std::make_shared<qint64>(intervalMs);
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer,
                     [timer, hwnd, idEvent, timerProc, intervalMs, clock, dueMs] {
                         const qint64 nowMs = clock->elapsed();
                         *dueMs += intervalMs;
                         if (*dueMs <= nowMs) {
                             *dueMs = nowMs + intervalMs;
                         }
                         timer->start(int(*dueMs - nowMs));
                         Tick(hwnd, idEvent, timerProc);
                     });
    Timers()[key] = timer;
    timer->start(intervalMs);
    MillisecondsSinceStart();
    // A window's timer answers non-zero even for id 0.
    return hwnd ? (idEvent ? idEvent : 1) : idEvent;
}

BOOL KillTimer(HWND hwnd, UINT idEvent) {
    auto found = Timers().find({reinterpret_cast<uintptr_t>(hwnd), idEvent});
    if (found == Timers().end()) return FALSE;
    StopTimer(found);
    return TRUE;
}

void FailTimerCreations(int n) { TimerFailuresPending = n > 0 ? n : 0; }

void KillWindowTimers(HWND hwnd) {
    const auto value = reinterpret_cast<uintptr_t>(hwnd);
    for (auto at = Timers().begin(); at != Timers().end();) {
        auto next = std::next(at);
        if (at->first.first == value) StopTimer(at);
        at = next;
    }
}

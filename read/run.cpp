// The run loop. A frame is one AcquireScan: its start is the frame's time,
// and the next frame is due an interval after it. A not-ready instrument is
// asked again every 10 ms at most, until --timeout gives up; a signal is
// looked at only between frames and held back during a frame's write, so
// every frame written is whole.
#include "read/run.h"

#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <string>

#include "display/cformat.h"
#include "link/scope.h"
#include "read/frames.h"
#include "read/picture.h"
#include "read/session.h"

namespace {

volatile sig_atomic_t StopSignal = 0;

void OnStopSignal(int signo) { StopSignal = signo; }

constexpr uint64_t US_PER_MS = 1000;
constexpr uint64_t MAX_SLEEP_US = 50 * US_PER_MS;       // a signal is seen within this
constexpr uint64_t PROGRESS_EVERY_US = 200 * US_PER_MS;  // terminal updates at most this often

uint64_t SystemNowUs(void* /*context*/) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

int64_t SystemUtcMs(void* /*context*/) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Sleeps in short steps, so a signal that comes just before a step is
// still seen within MAX_SLEEP_US.
void SystemSleepUntilUs(void* context, uint64_t us) {
    const uint64_t now = SystemNowUs(context);
    if (us <= now) {
        return;
    }
    const uint64_t step = std::min(us - now, MAX_SLEEP_US);
    timespec pause{};
    pause.tv_sec = static_cast<time_t>(step / 1000000u);
    pause.tv_nsec = static_cast<long>(step % 1000000u) * 1000;
    nanosleep(&pause, nullptr);  // EINTR: a signal, the caller looks
}

// SIGINT, SIGTERM and SIGHUP held back while it lives; those that came
// meanwhile arrive when it ends.
class StopSignalsHeld {
public:
    StopSignalsHeld() {
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGINT);
        sigaddset(&stop, SIGTERM);
        sigaddset(&stop, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &stop, &before_);
    }
    ~StopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

private:
    sigset_t before_{};
};

enum ACQUIRE_RESULT { ACQUIRED, NOT_READY, GAVE_UP, STOPPED };

class ReadRun {
public:
    explicit ReadRun(const READ_RUN& run) : run_(run), options_(*run.options), clock_(run.clock) {}

    int Readouts();
    int Reset();

private:
    uint64_t Now() { return clock_.nowUs(clock_.context); }
    ACQUIRE_RESULT AcquireWhenReady(BOOL (*request)(), bool wait, uint64_t* startUs, int64_t* utcMs);
    bool SleepUntil(uint64_t us);
    bool Write(const std::string& bytes);
    bool WriteFrame(const FRAME_FORMAT& format, uint64_t frame, int64_t utcMs, const std::string& header,
                    std::string* bytes);
    void Message(const std::string& text);
    void Progress(bool last);
    int NotReady(ACQUIRE_RESULT result);
    int Finish();

    const READ_RUN& run_;
    const READ_OPTIONS& options_;
    READ_CLOCK clock_;
    uint64_t runStartUs_ = 0;
    uint64_t framesDone_ = 0;
    uint64_t notReadyWaits_ = 0;
    uint64_t framesTimedOut_ = 0;
    uint64_t lastProgressUs_ = 0;
    uint64_t firstFrameStartUs_ = 0;
    uint64_t lastFrameStartUs_ = 0;
    bool progressShown_ = false;
    bool pipeClosed_ = false;
    int failed_ = READ_DONE;
};

// Sleeps until us or a stop signal; false when stopped.
bool ReadRun::SleepUntil(uint64_t us) {
    while (StopSignal == 0 && Now() < us) {
        clock_.sleepUntilUs(clock_.context, us);
    }
    return StopSignal == 0;
}

ACQUIRE_RESULT ReadRun::AcquireWhenReady(BOOL (*request)(), bool wait, uint64_t* startUs, int64_t* utcMs) {
    const uint64_t pollUs =
        US_PER_MS * (options_.intervalMs > 0 ? std::min(options_.intervalMs, NOT_READY_POLL_MS) : NOT_READY_POLL_MS);
    bool waiting = false;
    uint64_t waitStartUs = 0;
    for (;;) {
        if (StopSignal != 0) {
            return STOPPED;
        }
        *startUs = Now();
        *utcMs = clock_.utcMs(clock_.context);
        if (request()) {
            return ACQUIRED;
        }
        if (!wait) {
            return NOT_READY;
        }
        if (!waiting) {
            waiting = true;
            waitStartUs = *startUs;
            ++notReadyWaits_;
        }
        uint64_t next = *startUs + pollUs;
        if (options_.timeoutMs > 0) {
            const uint64_t giveUpUs = waitStartUs + options_.timeoutMs * US_PER_MS;
            if (Now() >= giveUpUs) {
                return GAVE_UP;
            }
            next = std::min(next, giveUpUs);
        }
        Progress(false);
        if (!SleepUntil(next)) {
            return STOPPED;
        }
    }
}

void ReadRun::Message(const std::string& text) {
    if (progressShown_) {
        std::fputs("\n", run_.messages);
        progressShown_ = false;
    }
    std::fprintf(run_.messages, "karvo-read: %s\n", text.c_str());
    std::fflush(run_.messages);
}

// One line kept up to date in place: frames (of how many), rate, time, not-ready waits.
void ReadRun::Progress(bool last) {
    if (!run_.progress || !ReadsSeveralFrames(options_)) {
        return;
    }
    const uint64_t now = Now();
    if (!last && progressShown_ && now - lastProgressUs_ < PROGRESS_EVERY_US) {
        return;
    }
    lastProgressUs_ = now;
    const double seconds = static_cast<double>(now - runStartUs_) / 1e6;
    // Frames per second from start to start, so the first frame alone
    // gives no rate and an interval gives exactly its rate.
    const double span = static_cast<double>(lastFrameStartUs_ - firstFrameStartUs_) / 1e6;
    const double rate = framesDone_ > 1 && span > 0 ? static_cast<double>(framesDone_ - 1) / span : 0.0;
    // The total, where --frames gives one, beside the count: "frames 3 of 30".
    char total[32] = "";
    if (options_.frames > 0) {
        FormatCNumbers(total, sizeof total, " of %llu", static_cast<unsigned long long>(options_.frames));
    }
    char line[192];
    FormatCNumbers(line, sizeof line, "\rframes %llu%s, %.1f/s, %.1f s elapsed, not-ready waits %llu\033[K",
                   static_cast<unsigned long long>(framesDone_), total, rate, seconds,
                   static_cast<unsigned long long>(notReadyWaits_));
    std::fputs(line, run_.messages);
    progressShown_ = true;
    if (last) {
        std::fputs("\n", run_.messages);
        progressShown_ = false;
    }
    std::fflush(run_.messages);
}

bool ReadRun::Write(const std::string& bytes) {
    std::string reason;
    switch (WriteReadOutput(run_.output, bytes.data(), bytes.size(), &reason)) {
    case OUTPUT_WRITTEN:
        return true;
    case OUTPUT_CLOSED:
        pipeClosed_ = true;  // the reader has what it wanted
        return false;
    case OUTPUT_FAILED:
        Message("cannot write to " + run_.output->name + ": " + reason);
        failed_ = READ_FAILED;
        return false;
    }
    return false;
}

// The data, the session file and the picture of one frame. The stop
// signals wait until all are whole: a second one, which ends the program,
// too.
bool ReadRun::WriteFrame(const FRAME_FORMAT& format, uint64_t frame, int64_t utcMs, const std::string& header,
                         std::string* bytes) {
    const StopSignalsHeld held;
    std::string message;
    if (options_.format == READ_FORMAT_SR) {
        if (!WriteFrameSession(options_, PictureName(options_.output, frame), Ch1Samples, Ch2Samples, &message)) {
            Message(message);
            failed_ = READ_FAILED;
            return false;
        }
    } else {
        *bytes = framesDone_ == 0 ? header : "";
        FormatFrame(format, frame, utcMs, Ch1Samples, Ch2Samples, bytes);
        if (!Write(*bytes)) {
            return false;
        }
    }
    if (!options_.png.empty() && !WriteFramePicture(options_, PictureName(options_.png, frame), &message)) {
        Message(message);
        failed_ = READ_FAILED;
        return false;
    }
    return true;
}

int ReadRun::NotReady(ACQUIRE_RESULT result) {
    std::string text = "HM 305 NOT READY: RFR not lit";
    if (result == GAVE_UP) {
        char detail[128];
        FormatCNumbers(detail, sizeof detail, "; gave up after %g s (--timeout), %llu frames written",
                       static_cast<double>(options_.timeoutMs) / 1000.0,
                       static_cast<unsigned long long>(framesDone_));
        text += detail;
    }
    Message(text);
    return READ_NOT_READY;
}

// The end of a run that was not cut short by a failure: stopped by a
// signal, done, or done with readouts that waited out their limit.
int ReadRun::Finish() {
    Progress(true);
    std::string reason;
    if (!CloseReadOutput(run_.output, &reason)) {
        Message("cannot write to " + run_.output->name + ": " + reason);
        return READ_FAILED;
    }
    if (failed_ != READ_DONE) {
        return failed_;
    }
    int code = READ_DONE;
    const int signo = StopSignal;
    if (signo != 0 && options_.frames != 0 && framesDone_ < options_.frames && !pipeClosed_) {
        code = signo == SIGTERM  ? READ_STOPPED_SIGTERM
               : signo == SIGHUP ? READ_STOPPED_SIGHUP
                                 : READ_STOPPED_SIGINT;
    }
    if (framesTimedOut_ > 0) {
        char text[256];
        if (options_.reset) {
            std::snprintf(text, sizeof text, "the reset waited out the %u ms limit for the instrument: it never answered",
                          static_cast<unsigned>(READY_TIMEOUT_MS));
        } else {
            std::snprintf(text, sizeof text,
                          "%llu of %llu frames waited out the %u ms limit for the instrument and hold what "
                          "port B showed then",
                          static_cast<unsigned long long>(framesTimedOut_),
                          static_cast<unsigned long long>(framesDone_), static_cast<unsigned>(READY_TIMEOUT_MS));
        }
        const bool exitFour = code == READ_DONE && !options_.acceptTimeouts;
        Message(std::string(text) + (exitFour ? " (exit code 4; --accept-timeouts makes it 0)" : ""));
        if (exitFour) {
            code = READ_WAITS_TIMED_OUT;
        }
    }
    return code;
}

int ReadRun::Readouts() {
    static FRAME_FORMAT format;  // some 30 kB of numbers: not on the stack
    PrepareFrameFormat(&format, options_);
    runStartUs_ = Now();
    // The header goes out with the first frame: until a frame is in hand
    // an existing output file keeps what it held.
    std::string header;
    FormatHeader(format, &header);
    std::string bytes;
    const bool wait = ReadsSeveralFrames(options_) || options_.timeoutMs > 0;
    uint64_t nextDueUs = 0;
    for (uint64_t frame = 0; options_.frames == 0 || frame < options_.frames; ++frame) {
        if (frame > 0 && !SleepUntil(nextDueUs)) {
            break;
        }
        uint64_t startUs = 0;
        int64_t utcMs = 0;
        const ACQUIRE_RESULT result = AcquireWhenReady(AcquireScan, wait, &startUs, &utcMs);
        if (result == STOPPED) {
            break;
        }
        if (result != ACQUIRED) {
            Progress(true);
            const int code = NotReady(result);
            std::string reason;
            if (!CloseReadOutput(run_.output, &reason)) {  // the frames written so far stay, or are told lost
                Message("cannot write to " + run_.output->name + ": " + reason);
                return READ_FAILED;
            }
            return code;
        }
        if (LastRequestTimedOut()) {
            ++framesTimedOut_;
        }
        if (!WriteFrame(format, frame, utcMs, header, &bytes)) {
            break;
        }
        if (framesDone_ == 0) {
            firstFrameStartUs_ = startUs;
        }
        lastFrameStartUs_ = startUs;
        ++framesDone_;
        nextDueUs = startUs + options_.intervalMs * US_PER_MS;
        Progress(false);
    }
    return Finish();
}

int ReadRun::Reset() {
    uint64_t startUs = 0;
    int64_t utcMs = 0;
    const ACQUIRE_RESULT result = AcquireWhenReady(AcquireReset, options_.timeoutMs > 0, &startUs, &utcMs);
    if (result == STOPPED) {
        return Finish();
    }
    if (result != ACQUIRED) {
        return NotReady(result);
    }
    framesDone_ = 1;
    if (LastRequestTimedOut()) {
        framesTimedOut_ = 1;
    }
    return Finish();
}

}  // namespace

const READ_CLOCK SYSTEM_READ_CLOCK = {SystemNowUs, SystemUtcMs, SystemSleepUntilUs, nullptr};

void InstallReadSignals() {
    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    sigemptyset(&stop.sa_mask);
    // Writes go on after the handler; a second signal ends the program
    // at once, for a user who will not wait for a hung instrument, but
    // never inside a frame's write (StopSignalsHeld).
    stop.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGHUP, &stop, nullptr);
    signal(SIGPIPE, SIG_IGN);
    // A file-size limit (ulimit -f, LimitFSIZE=) then refuses the write
    // with EFBIG, which is cut back and told as any failed write.
    signal(SIGXFSZ, SIG_IGN);
}

void ClearReadStop() { StopSignal = 0; }

bool CheckFrameFiles(const READ_OPTIONS& options, std::string* message) {
    if (options.format == READ_FORMAT_SR && !CheckFrameSession(PictureName(options.output, 0), message)) {
        return false;
    }
    return options.png.empty() || CheckFramePicture(PictureName(options.png, 0), message);
}

int RunReadouts(const READ_RUN& run) {
    ReadRun readRun(run);
    return run.options->reset ? readRun.Reset() : readRun.Readouts();
}

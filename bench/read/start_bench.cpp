// karvo-read's start-up, the program itself spawned: the CPU time of a
// whole process (its loading and linking included) for --version, for one
// CSV frame and for one session file. The times are the child's user and
// system time, not the wall clock, so that a busy machine counts less.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

double ChildrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Runs the program with args, its standard output into out; false when it fails.
bool RunProgram(const std::vector<std::string>& args, const std::string& out) {
    std::vector<char*> argv;
    // Another build's program, for comparison, where KARVO_READ names it.
    std::string program = std::getenv("KARVO_READ") != nullptr ? std::getenv("KARVO_READ") : KARVO_READ_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return error == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Arg 0: --version; 1: one CSV frame; 2: one sigrok session file.
void BM_KarvoReadStart(benchmark::State& state) {
    char folder[] = "/tmp/karvo-start-bench.XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("no folder for the outputs");
        return;
    }
    const std::string dir = folder;
    const std::vector<std::string> args[] = {
        {"--version"},
        {"--format", "csv", "-o", dir + "/frame.csv"},
        {"--format", "sr", "-o", dir + "/frame.sr"},
    };
    const std::vector<std::string>& chosen = args[state.range(0)];
    for (auto _ : state) {
        const double before = ChildrenCpuSeconds();
        if (!RunProgram(chosen, dir + "/stdout")) {
            state.SkipWithError("karvo-read failed");
            break;
        }
        state.SetIterationTime(ChildrenCpuSeconds() - before);
    }
    for (const char* name : {"/frame.csv", "/frame.sr", "/stdout"}) {
        unlink((dir + name).c_str());
    }
    rmdir(folder);
}
BENCHMARK(BM_KarvoReadStart)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

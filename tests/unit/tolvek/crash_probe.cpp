// A program that crashes on demand, for the crash handler's tests:
//   crash_probe <how> <follow-up program> [its arguments ...]
// The report goes to $HOME/probe.error. Before its fault the probe blocks SIGUSR2, ignores
// SIGPIPE and opens a descriptor without close-on-exec, none of which the follow-up may
// inherit. How it crashes:
//   fault        the main thread touches unmapped memory
//   two-threads  two started threads do so at the same moment
//   overflow     a started thread overflows its stack
//   refault      the handler itself faults while it writes the report
//   taken        as fault, with the report's temporary name taken by a folder, so that the
//                report cannot be written
//   lock-3, lock-5  as fault, holding $HOME/probe.lock locked (flock) at that descriptor,
//                which the follow-up is to be started with
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tolvek/callstack.h"
#include "tolvek/crash_report.h"
#include "tolvek/threads.h"

namespace crash_probe {
void TouchUnmappedMemory();  // crash_probe_fault.cpp
}  // namespace crash_probe

namespace {

using crash_probe::TouchUnmappedMemory;

volatile bool gDeeper = true;

__attribute__((no_sanitize("address", "undefined"), noinline)) int Recurse(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (!gDeeper) return frame[0];
  return Recurse(depth + 1) + frame[0];
}

void Unsettle() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);
  open("/dev/null", O_RDONLY);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string how = argv[1];
  tolvek::InstallCrashHandler({"probe.error", "Probe-Head\r\n", true, "Probe-Tail\r\n"});
  tolvek::SetCrashFollowUp(std::vector<std::string>(argv + 2, argv + argc));
  TOLVEK_TRACE("ProbeMain");
  if (how.rfind("lock-", 0) == 0) {
    const int at = std::atoi(how.c_str() + 5);
    const char* home = std::getenv("HOME");
    int fd = open((std::string(home ? home : "") + "/probe.lock").c_str(),
                  O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || flock(fd, LOCK_SH) != 0 || dup3(fd, at, O_CLOEXEC) != at) return 4;
    if (fd != at) close(fd);
    tolvek::SetCrashFollowUpLock(at);
  }
  Unsettle();
  if (how == "fault" || how.rfind("lock-", 0) == 0) {
    TouchUnmappedMemory();
  } else if (how == "taken") {
    const char* home = std::getenv("HOME");
    const std::string part =
        std::string(home ? home : "") + "/probe.error." + std::to_string(getpid()) + ".part";
    if (mkdir(part.c_str(), 0700) != 0) return 4;
    TouchUnmappedMemory();
  } else if (how == "two-threads") {
    std::atomic<int> ready{0};
    auto job = [&ready] {
      Unsettle();
      ++ready;
      while (ready < 2) {
      }
      TouchUnmappedMemory();
    };
    std::thread first = tolvek::StartThread(job);
    std::thread second = tolvek::StartThread(job);
    first.join();
    second.join();
  } else if (how == "overflow") {
    tolvek::StartThread([] { std::printf("%d\n", Recurse(0)); }).join();
  } else if (how == "refault") {
    // The handler reads the position of the innermost traced procedure first of all. Set as
    // the traced procedures set it: a plain store here would be dropped, as the scope's end
    // overwrites it, and the handler would find a sound position.
    tolvek::detail::SetPosition(reinterpret_cast<const tolvek::SourcePosition*>(uintptr_t{16}));
    *reinterpret_cast<volatile int*>(uintptr_t{8}) = 1;
  }
  return 3;
}

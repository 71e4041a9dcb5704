// The real program's run after a crash, as the crash handler starts it, with a user who
// answers: the crash message is answered Ok and the bug report confirmed with a description.
// Says "archive <path>" once the confirmation names the archive, or "gave up" when the report
// window never came; the process's end (the last writer of its output gone) says it is done.
// Two variables change that, for the tests of the time around the report:
//   AFTER_CRASH_GATE=<path>  nothing of the program runs until that file exists (a minute
//                            at most): the time between the crash and the program's own start
//   AFTER_CRASH_UNANSWERED=1 the report is left open: says "report open <process id>" once
//                            its window shows, and answers nothing
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "bug_report_driver.h"
#include "lsan_suppressions.h"
#include "platform/window_system.h"
#include "workbench/crash_follow_up.h"

namespace {

void AwaitGate() {
  const char* gate = std::getenv("AFTER_CRASH_GATE");
  if (!gate) return;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (access(gate, F_OK) != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

int main(int argc, char** argv) {
  AwaitGate();
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  platform::EnsureApplication(argc, argv);
  platform::ScriptMessageAnswer(platform::kResultOk);
  static wbtest::BugReportDriver driver;
  static bool said = false;
  if (std::getenv("AFTER_CRASH_UNANSWERED")) {
    platform::SetLoopHook([] {
      if (said || platform::FindWindowByTitle("Bugreport") < 0) return;
      said = true;
      std::cout << "report open " << getpid() << std::endl;
    });
    workbench::AfterCrashMain(argc, argv);
  }
  platform::SetLoopHook([] {
    driver.Turn();
    if (said || !(driver.confirmationSeen || driver.gaveUp)) return;
    said = true;
    const std::string& text = driver.confirmationText;
    const std::string before = "Please send the file \n\n";
    size_t at = text.find(before);
    if (driver.gaveUp || at == std::string::npos) {
      std::cout << "gave up" << std::endl;
      return;
    }
    at += before.size();
    std::cout << "archive " << text.substr(at, text.find("\n\nto ", at) - at) << std::endl;
  });
  workbench::AfterCrashMain(argc, argv);
}

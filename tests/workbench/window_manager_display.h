// A display of the test's own with a real window manager on it: Xvfb and openbox, started
// for one test and ended with it, also when the test fails. The windows under test run in a
// program of their own on that display; the test sees them from the outside, as the X
// server and the window manager see them, and types on the X server's keyboard (XTEST).
// Every wait is bounded.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tolvek/memory.h"
#include "tolvek/process.h"

namespace wbtest {

// Polls done() until it holds, for at most the given time; whether it came to hold.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

class WindowManagerDisplay {
 public:
  static constexpr int kWidth = 1280;
  static constexpr int kHeight = 800;

  // The programs this needs that the machine lacks, joined by blanks ("" when it has all).
  static std::string Missing() {
    std::string missing;
    for (const char* tool : {"Xvfb", "openbox", "xprop", "xwininfo", "xdotool"}) {
      if (!OnPath(tool)) missing += std::string(missing.empty() ? "" : " ") + tool;
    }
    return missing;
  }

  // Starts the server and the window manager and waits until the manager runs on it.
  bool Start() {
    // The server picks a free display itself and says which.
    if (!tolvek::StartProgram("Xvfb",
                              {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
                               std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24"},
                              "", m_server)) {
      ADD_FAILURE() << "Xvfb did not start";
      return false;
    }
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd fd{m_server.outFd, POLLIN, 0};
      if (poll(&fd, 1, 100) <= 0) continue;
      char c[64];
      ssize_t n = read(m_server.outFd, c, sizeof c);
      if (n <= 0) break;
      number.append(c, static_cast<size_t>(n));
    }
    if (number.find('\n') == std::string::npos) {
      ADD_FAILURE() << "Xvfb named no display: " << m_server.errors;
      return false;
    }
    m_name = ":" + number.substr(0, number.find('\n'));
    tolvek::ProgramOptions quiet;
    quiet.redirect = false;
    quiet.environment = {"DISPLAY=" + m_name};
    if (!tolvek::StartProgram("openbox", {"--sm-disable"}, "", m_manager, quiet)) {
      ADD_FAILURE() << "openbox did not start";
      return false;
    }
    if (!WaitUntil([this] {
          return Tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") !=
                 std::string::npos;
        })) {
      ADD_FAILURE() << "openbox never took the display " << m_name;
      return false;
    }
    return true;
  }

  const std::string& Name() const { return m_name; }

  // What a small X tool prints, run on this display; "" when it fails or hangs.
  std::string Tool(const std::vector<std::string>& command) const {
    tolvek::ProgramOptions options;
    options.environment = {"DISPLAY=" + m_name};
    tolvek::Program program;
    std::vector<std::string> args(command.begin() + 1, command.end());
    if (!tolvek::StartProgram(command[0], args, "", program, options)) return "";
    if (!tolvek::WaitProgram(program, 20000)) tolvek::KillProgram(program);
    tolvek::MemoryPtr block(tolvek::ReadProgramStream(program));
    std::string out = block ? std::string(static_cast<const char*>(block.get()),
                                          static_cast<size_t>(tolvek::MemorySize(block.get())))
                            : std::string();
    return tolvek::CloseProgram(program) == 0 ? out : "";
  }

  // The client window the window manager made active; 0 for none.
  unsigned long ActiveWindow() const {
    std::vector<unsigned long> ids = Ids(Tool({"xprop", "-root", "_NET_ACTIVE_WINDOW"}));
    return ids.empty() ? 0 : ids.front();
  }

  // The managed windows from the bottom of the stack to its top.
  std::vector<unsigned long> Stacking() const {
    return Ids(Tool({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"}));
  }

  // The window's _NET_WM_STATE and WM_STATE as xprop says them.
  std::string States(unsigned long window) const {
    return Tool({"xprop", "-id", Hex(window), "_NET_WM_STATE", "WM_STATE"});
  }

  // The window's inner width and height; 0, 0 when it is unknown.
  std::pair<int, int> Size(unsigned long window) const {
    std::string info = Tool({"xwininfo", "-id", Hex(window)});
    auto value = [&info](const std::string& key) {
      size_t at = info.find(key);
      return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + key.size());
    };
    return {value("Width: "), value("Height: ")};
  }

  // Presses keys ("Return", "ctrl+f") or types text on the server's keyboard: they go to the
  // window that has the keyboard focus.
  bool Key(const std::string& keys) const { return Xdotool({"key", keys}); }
  bool Type(const std::string& text) const { return Xdotool({"type", "--delay", "30", text}); }
  // Runs xdotool with these arguments on this display; whether it did what it was told.
  bool Xdotool(const std::vector<std::string>& args) const {
    tolvek::ProgramOptions options;
    options.environment = {"DISPLAY=" + m_name};
    options.redirect = false;
    tolvek::Program program;
    if (!tolvek::StartProgram("xdotool", args, "", program, options)) return false;
    if (!tolvek::WaitProgram(program, 20000)) tolvek::KillProgram(program);
    return tolvek::CloseProgram(program) == 0;
  }

  // Returns once the window manager has handled every request made to it before: it answers
  // a change of the number of desktops only after those.
  bool Sync() {
    m_desktops = m_desktops == 1 ? 2 : 1;
    const std::string want = std::to_string(m_desktops);
    return Xdotool({"set_num_desktops", want}) && WaitUntil([this, want] {
             std::string now = Tool({"xdotool", "get_num_desktops"});
             return now.substr(0, now.find('\n')) == want;
           });
  }

  static std::string Hex(unsigned long id) {
    std::ostringstream out;
    out << "0x" << std::hex << id;
    return out.str();
  }

 private:
  static bool OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
      if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0) return true;
    }
    return false;
  }

  // The window ids xprop lists after "#".
  static std::vector<unsigned long> Ids(const std::string& text) {
    std::vector<unsigned long> ids;
    size_t hash = text.find('#');
    if (hash == std::string::npos) return ids;
    std::stringstream list(text.substr(hash + 1));
    for (std::string item; std::getline(list, item, ',');) {
      unsigned long id = std::strtoul(item.c_str(), nullptr, 16);
      if (id) ids.push_back(id);
    }
    return ids;
  }

  // Declared first, ended last: the manager goes before its display.
  tolvek::Program m_server;
  tolvek::Program m_manager;
  std::string m_name;
  int m_desktops = 1;
};

}  // namespace wbtest

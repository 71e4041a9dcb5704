// The workbench on a real X display with a window manager (openbox on Xvfb), seen from the
// outside: which window the manager made active, how the windows are stacked, and where the
// keys typed on the server's keyboard go. Nothing here activates a window itself.
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "window_manager_display.h"
#include "workbench/gadgets.h"
#include "workbench/workbench_ids.h"
#include "workbench_fixture.h"
#include "workbench_instance_driver.h"

namespace {

using namespace wbtest;
using namespace workbench;

struct ShownWindow {
  unsigned long id = 0;
  std::string kind;
  std::string title;
};

class WindowManagerTest : public WorkbenchTest {
 protected:
  void SetUp() override {
    WorkbenchTest::SetUp();
    const std::string missing = WindowManagerDisplay::Missing();
    if (!missing.empty()) GTEST_SKIP() << "not on this machine: " << missing;
    ASSERT_TRUE(m_display.Start());
  }

  // The workbench on the display, on a session of the sample; false when it never said
  // it was ready.
  bool StartWorkbench(std::map<std::string, std::string> settings = QuietSettings()) {
    WriteSettings(settings);
    const std::string session = SettingsFolder() + "sample.lv";
    WriteWholeFile(session, std::string("procmonfile = ") + LUMIVEX_SAMPLE_LOG + "\r\n");
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string program(self, n > 0 ? static_cast<size_t>(n) : 0);
    program = program.substr(0, program.rfind('/') + 1) + "desktop_instance";
    m_workbench = std::make_unique<Instance>(
        session, EnvironmentWith({"DISPLAY=" + m_display.Name(), "QT_QPA_PLATFORM=xcb"}), program);
    return m_workbench->Pid() > 0 && m_workbench->Line() == "ready";
  }

  std::vector<ShownWindow> Windows() {
    m_workbench->Send("windows");
    std::vector<ShownWindow> shown;
    for (std::string line = m_workbench->Line(); line.rfind("window ", 0) == 0;
         line = m_workbench->Line()) {
      std::istringstream fields(line.substr(7));
      ShownWindow w;
      std::string id;
      fields >> id >> w.kind;
      std::getline(fields >> std::ws, w.title);
      w.id = std::strtoul(id.c_str(), nullptr, 16);
      shown.push_back(w);
    }
    return shown;
  }

  // The visible window of that kind and title; 0 when none shows.
  unsigned long Find(const std::string& title, const std::string& kind = "window") {
    for (const ShownWindow& w : Windows()) {
      if (w.title == title && w.kind == kind) return w.id;
    }
    return 0;
  }

  // The same, once it shows (0 when it never does).
  unsigned long Shown(const std::string& title, const std::string& kind = "window") {
    unsigned long found = 0;
    WaitUntil([&] { return (found = Find(title, kind)) != 0; });
    return found;
  }

  // Whether the window manager makes the window active once it has opened.
  bool BecomesActive(unsigned long window) {
    return window && WaitUntil([&] { return m_display.ActiveWindow() == window; });
  }

  std::string Ask(const std::string& command, const std::string& answer) {
    m_workbench->Send(command);
    std::vector<std::string> lines = m_workbench->Until(answer);
    return lines.back().substr(std::min(lines.back().size(), answer.size() + 1));
  }

  WindowManagerDisplay m_display;
  std::unique_ptr<Instance> m_workbench;
};

// Each dialog opened over the main window comes active and takes the keys typed, and so
// does each box or dialog opened over it in turn: the add-filter dialog from the graph's
// context menu with Ok focused, so that Return stores the rule, and the box that refuses a
// rule over it; Options with its first field taking what is typed, and the file dialog of its
// "..." button.
TEST_F(WindowManagerTest, DialogsOpenActiveAndTakeTheKeyboard) {
  ASSERT_TRUE(StartWorkbench());
  const unsigned long main = Shown("LumiVEX - " + SettingsFolder() + "sample.lv");
  ASSERT_TRUE(BecomesActive(main));
  auto above = [this](unsigned long upper, unsigned long lower) {
    std::vector<unsigned long> stack = m_display.Stacking();
    return std::find(stack.begin(), stack.end(), upper) >
           std::find(stack.begin(), stack.end(), lower);
  };
  auto active = [this] { return "active: " + WindowManagerDisplay::Hex(m_display.ActiveWindow()); };

  // A session rule with "[" cannot be stored: the box says so over the dialog.
  m_workbench->Send("node FILE:c:\\\\Tools\\\\One[1].exe");
  m_workbench->Send("menu " + std::to_string(MenuItem_AddFilterFirst));
  unsigned long addFilter = Shown("Add filter ...");
  EXPECT_TRUE(BecomesActive(addFilter)) << active();
  EXPECT_EQ(Ask("focus", "focus"), std::to_string(Button_AddFilter_Ok));
  ASSERT_TRUE(m_display.Key("Return"));
  const unsigned long refusal = Shown("LumiVEX", "box");
  EXPECT_TRUE(BecomesActive(refusal)) << active();
  EXPECT_TRUE(above(refusal, addFilter));
  ASSERT_TRUE(m_display.Key("Return"));
  EXPECT_TRUE(WaitUntil([&] { return Find("LumiVEX", "box") == 0; }));
  EXPECT_TRUE(BecomesActive(addFilter)) << active();

  m_workbench->Send("node FILE:c:\\\\Tools\\\\One.exe");
  m_workbench->Send("menu " + std::to_string(MenuItem_AddFilterFirst));
  EXPECT_TRUE(WaitUntil([&] {
    unsigned long now = Find("Add filter ...");
    return now && now != addFilter && m_display.ActiveWindow() == now;
  })) << active();
  ASSERT_TRUE(m_display.Key("Return"));
  EXPECT_TRUE(WaitUntil([&] {
    return ReadWholeFile(SettingsFolder() + "sample.lv").find("c:\\tools\\one.exe = rw") !=
           std::string::npos;
  })) << ReadWholeFile(SettingsFolder() + "sample.lv");

  m_workbench->Send("menu " + std::to_string(MenuItem_Options));
  const unsigned long options = Shown("Options");
  EXPECT_TRUE(BecomesActive(options)) << active();
  const std::string windump = "gadget " + std::to_string(String_Options_WindumpTcpdumpPath);
  ASSERT_TRUE(m_display.Type("typed"));
  EXPECT_TRUE(WaitUntil([&] { return Ask(windump, "gadget").find("typed") != std::string::npos; }));
  // Tab to the field's "..." button, Space presses it; Escape cancels the file dialog, and
  // the keys go to Options again.
  ASSERT_TRUE(m_display.Key("Tab"));
  ASSERT_TRUE(m_display.Key("space"));
  const unsigned long files = Shown("Select Windump executable ...");
  EXPECT_TRUE(BecomesActive(files)) << active();
  EXPECT_TRUE(above(files, options));
  ASSERT_TRUE(m_display.Key("Escape"));
  EXPECT_TRUE(BecomesActive(options)) << active();
  ASSERT_TRUE(m_display.Key("shift+Tab"));
  ASSERT_TRUE(m_display.Type("more"));
  EXPECT_TRUE(WaitUntil([&] { return Ask(windump, "gadget").find("more") != std::string::npos; }));
}

// A bad expression in the find of a text window is said in a box on top of that window,
// which takes the keyboard: Return closes it.
TEST_F(WindowManagerTest, TheFindErrorOfATextWindowComesOnTopOfIt) {
  ASSERT_TRUE(StartWorkbench());
  m_workbench->Send("text");
  const unsigned long text = Shown("Result");
  ASSERT_TRUE(BecomesActive(text));
  ASSERT_TRUE(m_display.Key("ctrl+f"));
  const unsigned long find = Shown("Find ...");
  ASSERT_TRUE(BecomesActive(find));
  ASSERT_TRUE(m_display.Type("regex:a(b"));
  ASSERT_TRUE(m_display.Key("Return"));

  const unsigned long box = Shown("Find ...", "box");
  ASSERT_NE(box, 0u);
  EXPECT_TRUE(BecomesActive(box)) << "active: "
                                  << WindowManagerDisplay::Hex(m_display.ActiveWindow());
  std::vector<unsigned long> stack = m_display.Stacking();
  auto place = [&stack](unsigned long id) { return std::find(stack.begin(), stack.end(), id); };
  EXPECT_GT(place(box), place(text)) << "the box is behind the text window";
  ASSERT_TRUE(m_display.Key("Return"));
  EXPECT_TRUE(WaitUntil([&] { return Find("Find ...", "box") == 0; }));
}

// A fitted graph fits the window again after every change of its size, and a maximised
// window minimised and restored comes back maximised, not at its stored normal size.
TEST_F(WindowManagerTest, AFittedGraphFitsEverySizeAndAMaximisedWindowComesBackMaximised) {
  auto settings = QuietSettings();
  const std::string suffix = "." + std::to_string(WindowManagerDisplay::kWidth) + "x" +
                             std::to_string(WindowManagerDisplay::kHeight);
  settings["lastwinstate"] = "0";
  settings["lastwinwidth" + suffix] = "900";
  settings["lastwinheight" + suffix] = "650";
  ASSERT_TRUE(StartWorkbench(settings));
  const unsigned long main = Shown("LumiVEX - " + SettingsFolder() + "sample.lv");
  ASSERT_TRUE(BecomesActive(main));
  ASSERT_EQ(Ask("refresh", "refreshed"), "OK");
  EXPECT_EQ(Ask("fitted", "fitted"), "yes 900x650");
  auto fitsAt = [this](std::pair<int, int> size) {
    const std::string want =
        "yes " + std::to_string(size.first) + "x" + std::to_string(size.second);
    return WaitUntil([&] { return Ask("fitted", "fitted") == want; });
  };

  // The analyst makes the window larger.
  ASSERT_TRUE(m_display.Xdotool({"windowsize", WindowManagerDisplay::Hex(main), "1100", "720"}));
  EXPECT_TRUE(fitsAt({1100, 720})) << Ask("fitted", "fitted");

  m_workbench->Send("maximize");
  ASSERT_TRUE(WaitUntil([&] {
    return m_display.States(main).find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
  }));
  const std::pair<int, int> maximised = m_display.Size(main);
  EXPECT_TRUE(fitsAt(maximised)) << Ask("fitted", "fitted");

  ASSERT_TRUE(m_display.Xdotool({"windowminimize", WindowManagerDisplay::Hex(main)}));
  ASSERT_TRUE(
      WaitUntil([&] { return m_display.States(main).find("Iconic") != std::string::npos; }));
  // Back from the task bar, as a panel brings it back.
  ASSERT_TRUE(m_display.Xdotool({"windowactivate", WindowManagerDisplay::Hex(main)}));
  m_workbench->Until("restored");
  ASSERT_TRUE(m_display.Sync());
  const std::string states = m_display.States(main);
  EXPECT_NE(states.find("_NET_WM_STATE_MAXIMIZED_HORZ"), std::string::npos) << states;
  EXPECT_NE(states.find("_NET_WM_STATE_MAXIMIZED_VERT"), std::string::npos) << states;
  EXPECT_EQ(m_display.Size(main), maximised);
  EXPECT_TRUE(fitsAt(maximised)) << Ask("fitted", "fitted");
}

}  // namespace

// Plugins written for the tests, run by the real workbench on the bundled sample: the events
// of a scripted session, an overriding handler, the environment a plugin sees, a main-menu
// program's XML list and a context-menu script's text.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../gui/gui_script.h"
#include "graphview/hit_testing.h"
#include "gui/scintilla_wrapper.h"
#include "gui/wait_requester.h"
#include "pick_list_driver.h"
#include "platform/window_system.h"
#include "plugins/plugin_environment.h"
#include "process_state.h"
#include "tolvek/temp_files.h"
#include "wait_for.h"
#include "workbench/gadgets.h"
#include "workbench/main_loop.h"
#include "workbench/plugin_host.h"
#include "workbench/stages.h"
#include "workbench/workbench_state.h"
#include "workbench_fixture.h"
#include "workbench_instance_driver.h"

namespace {

using namespace wbtest;
using namespace workbench;

const std::string kSampleCapture = LUMIVEX_SOURCE_DIR "/resources/sample_capture.txt";
constexpr std::chrono::minutes kMinute(1);

// Builds the Event value that subscribes a plugin to every action, as a Before and an After pair
// per entry of plugins::kPluginActions. For actions Refresh and ProcmonButtonClick it gives
// "BeforeRefresh,AfterRefresh,BeforeProcmonButtonClick,AfterProcmonButtonClick". The empty check
// keeps a comma off the front.
std::string AllEvents() {
  std::string events;
  for (const char* action : plugins::kPluginActions) {
    events += std::string(events.empty() ? "" : ",") + "Before" + action + ",After" + action;
  }
  return events;
}

// Reads and closes each window with one of the titles as it opens, in the order they open: a
// list as its rows (cells joined by tabs), a text window as its text.
class ResultWindows {
 public:
  // The loop hook makes Look run on each main-loop turn while this object lives. The destructor
  // removes the hook again, so it never calls into a destroyed object. Copying is deleted because
  // the hook holds this pointer.
  explicit ResultWindows(std::vector<std::string> titles) : m_titles(std::move(titles)) {
    platform::SetLoopHook([this] { Look(); });
  }
  ~ResultWindows() { platform::SetLoopHook(nullptr); }
  ResultWindows(const ResultWindows&) = delete;
  ResultWindows& operator=(const ResultWindows&) = delete;
  // "title: content" per window seen.
  std::vector<std::string> seen;

 private:
  // Each title goes through three states: absent, read and closing, absent again. A window stays
  // marked as closing until it is gone, so one that outlives the posted close is not read twice. A
  // later window with the same title is read afresh.
  void Look() {
    for (const std::string& title : m_titles) {
      const int window = platform::FindWindowByTitle(title);
      // The window has gone, so its closing mark is dropped; the next window with this title
      // counts as new.
      if (window < 0) {
        m_closing.erase(title);
        continue;
      }
      // The close was already posted on an earlier turn and the window is still there, so it is
      // not read again.
      if (m_closing.count(title)) continue;
      std::string content;
      // A text window is told apart from a list by a gadget named "editor"; a list by one named
      // "lst".
      if (const int editor = platform::FindGadgetByName(window, "editor"); editor >= 0) {
        content = gui::Scintilla_GetText(editor);
      } else if (const int list = platform::FindGadgetByName(window, "lst"); list >= 0) {
        // Two rows of two cells, a b and c d, come out as "a\tb\nc\td\n". Every row ends with a
        // newline, the last one too.
        for (int r = 0; r < platform::CountGadgetItems(list); ++r) {
          for (int c = 0; c < platform::CountGadgetColumns(list); ++c) {
            content += (c ? "\t" : "") + platform::GetGadgetItemText(list, r, c);
          }
          content += "\n";
        }
      } else {
        // Neither gadget exists yet, so the window is neither recorded nor closed. The next turn
        // tries again.
        continue;  // not built yet
      }
      seen.push_back(title + ": " + content);
      m_closing.insert(title);
      // The close goes in as an event, so the window shuts on a later turn; the closing mark
      // bridges the gap.
      platform::PostEvent(platform::kEventCloseWindow, window, -1);
    }
  }
  // Titles of the windows to watch; any window with another title is left alone.
  std::vector<std::string> m_titles;
  // Titles whose close has been posted but whose window still exists.
  std::set<std::string> m_closing;
};

// Fixture for starting the workbench in-process with a prepared plugin folder. It also drives
// clicks on its gadgets and graph canvas, and reads back what the test plugins wrote into that
// folder.
class PluginHostTest : public WorkbenchTest {
 protected:
  // The trailing slash matters: file names are appended directly, as in Plugins() + "events.txt".
  std::string Plugins() const { return Home() + "plugins/"; }
  // A shell-script plugin: its description and its script (executable unless told). Unless
  // told otherwise, the script works in its own folder, wherever it is started.
  void Script(const std::string& name, const std::string& keys, const std::string& body,
              bool executable = true, bool ownFolder = true) {
    // Writes the .lvp description first (file, Name and a LinuxShellScript architecture, then the
    // test's own keys), then the script itself. Each script's writes without a path land in the
    // plugin folder only because of the optional cd line.
    std::filesystem::create_directories(Plugins());
    WriteWholeFile(Plugins() + name + ".lvp", "file = " + name + ".sh\nName = " + name +
                                                  "\nArchitecture = LinuxShellScript\n" + keys);
    WriteWholeFile(
        Plugins() + name + ".sh",
        std::string("#!/bin/sh\n") + (ownFolder ? "cd \"$(dirname \"$0\")\"\n" : "") + body + "\n");
    // Mode 0644 leaves the script non-executable; the env test relies on it still being run
    // through /bin/sh.
    chmod((Plugins() + name + ".sh").c_str(), executable ? 0755 : 0644);
  }
  // Points pluginspath at the given folder, or at Plugins() when none is given, on top of the
  // quiet settings. It must be written before the workbench starts, since the plugins are read
  // then.
  void WritePluginSettings(const std::string& folder = "") {
    std::map<std::string, std::string> keys = QuietSettings();
    keys["pluginspath"] = folder.empty() ? Plugins() : folder;
    WriteSettings(keys);
  }
  // Sets both file fields to the bundled samples, so a later Refresh has a log and a capture to
  // work on.
  void StartWithPlugins(const std::string& folder = "") {
    WritePluginSettings(folder);
    ASSERT_TRUE(Start());
    QApplication::processEvents();
    platform::FlushEvents();
    platform::SetGadgetText(String_Main_ProcmonFile, LUMIVEX_SAMPLE_LOG);
    platform::SetGadgetText(String_Main_WindumpFile, kSampleCapture);
  }
  // Clicks the real widget, then lets the workbench handle whatever the click set off.
  static void Press(int gadget) {
    QTest::mouseClick(platform::GadgetWidget(gadget), Qt::LeftButton);
    Settle();
  }
  // Refresh, served until the generation has ended (or a plugin kept it from starting).
  static void Refresh(bool generates = true) {
    // The log is cleared first, so the wait below ends only on this refresh's own output. With
    // generates false, an overriding plugin keeps the log empty, so nothing waits for it.
    State().generationLog.clear();
    Press(Button_Main_Refresh);
    if (generates) {
      EXPECT_TRUE(TurnUntil([] { return !State().generationLog.empty(); }));
    }
    Settle();
  }
  static QWidget* Canvas() { return platform::GadgetWidget(Canvas_Main_Graph); }
  // The event is sent straight to the canvas and handled before the call returns. Its global
  // position is derived from the canvas point, as Qt requires both.
  static void Mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, p, Canvas()->mapToGlobal(p), button, held, Qt::NoModifier);
    QApplication::sendEvent(Canvas(), &event);
  }
  // A click on the canvas, served until done() holds: a single click is told only once its
  // timer found no second one.
  static void Click(QPoint p, Qt::MouseButton button, bool twice,
                    const std::function<bool()>& done) {
    // The second press of a double click is sent as MouseButtonDblClick, the way Qt delivers one.
    // The wait is needed because a single click reaches the plugins only after the double-click
    // timer runs out.
    Mouse(QEvent::MouseButtonPress, p, button, button);
    Mouse(QEvent::MouseButtonRelease, p, button, Qt::NoButton);
    if (twice) {
      Mouse(QEvent::MouseButtonDblClick, p, button, button);
      Mouse(QEvent::MouseButtonRelease, p, button, Qt::NoButton);
    }
    EXPECT_TRUE(TurnUntil(done));
    Settle();
  }
  // Runs the first main-menu plugin and reads the rows of the list it shows under title;
  // lookAlso reads more of the open list.
  static std::vector<std::string> FirstMenuPluginsList(
      const std::string& title, const std::function<void()>& lookAlso = [] {}) {
    // The script step keeps returning false until the list with this title is open. Once it is,
    // the step reads it, closes it and counts as done. If the step never ran, Finished() fails the
    // test.
    std::vector<std::string> rows;
    guitest::Script script({[&] {
      if (!PickListOpen(title)) return false;
      lookAlso();
      rows = PickListRows(title);
      ClosePickList(title);
      return true;
    }});
    EXPECT_TRUE(platform::TriggerMenuItem(Menu_Plugins, MenuItem_Plugin1));
    Settle();
    EXPECT_TRUE(script.Finished());
    return rows;
  }
  // A real workbench, once started, chooses the menu items and runs its main loop.
  static void ServeMenuItems(Instance& instance, std::initializer_list<int> items) {
    // The child workbench must first report "ready". The menu commands go in next, and "loop"
    // hands control to its main loop.
    ASSERT_EQ(instance.Line(), "ready");
    for (int item : items) instance.Send("menu " + std::to_string(item));
    instance.Send("loop");
  }
  // Every event-logging script appends to this file, found in the plugin folder because the
  // scripts cd there.
  std::string Log() const { return ReadWholeFile(Plugins() + "events.txt"); }
  // The pid a plugin wrote into its folder.
  pid_t WrittenPid(const std::string& name) const {
    // The leading "0" turns an empty or missing file into pid 0 instead of a std::stol exception.
    // A file holding "1234\n" becomes "01234\n" and gives 1234. The callers then assert that the
    // pid is above zero.
    return static_cast<pid_t>(std::stol("0" + ReadWholeFile(Plugins() + name)));
  }
};

TEST_F(PluginHostTest, EveryEventOfTheSessionFiresOnceInOrder) {
  // Waited for, so the lines come in the order of the events.
  Script("rec", "Type = EventHandler\nRunExclusively = 1\nEvent = " + AllEvents() + "\n",
         "echo \"$LUMIVEXPLUGIN_Event\" >> events.txt");
  // The launcher list would wait for the analyst: a plugin takes that action over.
  Script("nolauncher",
         "Type = EventHandler\nPriority = 1\nCanOverrideLumiVex = 1\n"
         "Events = BeforeLauncherButtonClick\n",
         "exit 1");
  // The refresh below must log both BeforeRefresh and AfterRefresh through the rec handler.
  StartWithPlugins();
  Refresh();
  ASSERT_EQ(platform::GetGadgetText(Text_Main_Status), "OK") << State().generationLog;
  // The file requester the button opens is answered in advance with the sample log.
  platform::ScriptFileAnswer(LUMIVEX_SAMPLE_LOG);
  Press(Button_Main_ProcmonFile);
  platform::ScriptFileAnswer(kSampleCapture);
  Press(Button_Main_WindumpFile);
  // Only the overriding handler keeps this from blocking on the launcher list, yet rec still logs
  // both of its events.
  Press(Button_Main_Launcher);
  Press(Button_Main_AnimationShow);
  // The press order here is the order the expected log lists the Timeline events in.
  for (int gadget :
       {Button_Main_AnimationLast, Button_Main_AnimationPrevious, Button_Main_AnimationFirst,
        Button_Main_AnimationNext, Button_Main_AnimationPlay, Button_Main_AnimationStop}) {
    Press(gadget);
  }
  // The second press switches frames mode off again, which fires SwitchToNormalMode.
  Press(Button_Main_AnimationShow);
  const QPoint corner(3, 3);  // empty canvas: no node, so no menu and no details
  // told(action) yields a predicate that holds once the log ends in "After<action>\n". For action
  // X and log "BeforeX\nAfterX\n", the last 7 characters "AfterX\n" match. The size check keeps
  // compare off a log shorter than that line.
  const auto told = [this](const char* action) {
    return [this, action] {
      const std::string log = Log();
      const std::string last = std::string("After") + action + "\n";
      return log.size() >= last.size() &&
             log.compare(log.size() - last.size(), last.size(), last) == 0;
    };
  };
  // Each click waits for its own After line before the next one is sent. A quick second click
  // would otherwise turn a single click into a double.
  Click(corner, Qt::LeftButton, false, told("LeftClickOnGraph"));
  Click(corner, Qt::LeftButton, true, told("LeftDblClickOnGraph"));
  Click(corner, Qt::MiddleButton, false, told("MiddleClickOnGraph"));
  Click(corner, Qt::RightButton, false, told("RightClickOnGraph"));
  Click(corner, Qt::RightButton, true, told("RightDblClickOnGraph"));
  // Whole-log equality proves that each event fired exactly once and in this order, with nothing
  // extra in between.
  std::string expected;
  for (const char* action :
       {"Refresh", "ProcmonButtonClick", "WindumpButtonClick", "LauncherButtonClick",
        "SwitchToFrameMode", "TimelineLastFrame", "TimelinePreviousFrame", "TimelineFirstFrame",
        "TimelineNextFrame", "TimelinePlayAnimation", "TimelineStopAnimation", "SwitchToNormalMode",
        "LeftClickOnGraph", "LeftDblClickOnGraph", "MiddleClickOnGraph", "RightClickOnGraph",
        "RightDblClickOnGraph"}) {
    expected += std::string("Before") + action + "\nAfter" + action + "\n";
  }
  EXPECT_EQ(Log(), expected);
  // The procmon button still filled in its field, answered above, even with every event handled.
  EXPECT_EQ(platform::GetGadgetText(String_Main_ProcmonFile), LUMIVEX_SAMPLE_LOG);
}

TEST_F(PluginHostTest, AnOverridingBeforeRefreshSkipsTheGenerationButNotTheOthers) {
  // Both keys let a plugin override the workbench's own action when it exits with 1. No key here
  // asks for the run to be waited for.
  const std::string waited = "Type = EventHandler\nCanOverrideLumiVex = 1\n";
  // The Event and Events keys are both read, since this plugin is expected at BeforeRefresh and
  // AfterRefresh alike.
  Script("first", waited + "Priority = 1\nEvent = BeforeRefresh\nEvents = AfterRefresh\n",
         "echo \"first $LUMIVEXPLUGIN_Event\" >> events.txt; exit 1");
  Script("second", waited + "Priority = 1\nEvents = BeforeRefresh\n",
         "echo \"second $LUMIVEXPLUGIN_Event\" >> events.txt; exit 0");
  // A frames-mode switch taken over leaves the toggle and the animation buttons as they were.
  Script("keepmode", waited + "Priority = 2\nEvents = BeforeSwitchToFrameMode\n", "exit 1");
  // One that may override only the other plugins ends the walk, but not the action.
  Script("stop",
         "Type = EventHandler\nCanOverrideOtherPlugins = 1\nPriority = 3\n"
         "Events = BeforeProcmonButtonClick\n",
         "echo \"stop $LUMIVEXPLUGIN_Event\" >> events.txt; exit 1");
  // Priority 4 puts it behind the stop plugin, so it never runs at BeforeProcmonButtonClick.
  Script("late", waited + "Priority = 4\nEvents = BeforeProcmonButtonClick,AfterRefresh\n",
         "echo \"late $LUMIVEXPLUGIN_Event\" >> events.txt; exit 1");
  StartWithPlugins();
  // false because the generation is expected not to start, so there is no log to wait for.
  Refresh(false);
  // The override by first did not stop second at the same event, and AfterRefresh still reached
  // its handlers although the refresh itself was skipped.
  EXPECT_EQ(Log(),
            "first BeforeRefresh\nsecond BeforeRefresh\nfirst AfterRefresh\nlate AfterRefresh\n");
  // An empty generation log and no laid-out nodes show the generation never ran.
  EXPECT_EQ(State().generationLog, "");
  EXPECT_TRUE(State().graph.layout.nodes.empty());
  // Remembered before the press, so the check below shows that the overridden switch left the play
  // button as it was.
  const bool playEnabled = platform::IsGadgetEnabled(Button_Main_AnimationPlay);
  Press(Button_Main_AnimationShow);
  EXPECT_EQ(platform::GetGadgetState(Button_Main_AnimationShow), 0);
  EXPECT_EQ(platform::IsGadgetEnabled(Button_Main_AnimationPlay), playEnabled);
  // Emptied so the next check sees only what the procmon click logs.
  WriteWholeFile(Plugins() + "events.txt", "");
  // Cleared so that the field's value afterwards shows the button's own action still ran and took
  // the scripted file.
  platform::SetGadgetText(String_Main_ProcmonFile, "");
  platform::ScriptFileAnswer(LUMIVEX_SAMPLE_LOG);
  Press(Button_Main_ProcmonFile);
  // Only stop is logged, since its exit 1 ended the walk before late. The field check after it
  // shows the workbench's action went ahead anyway.
  EXPECT_EQ(Log(), "stop BeforeProcmonButtonClick\n");
  EXPECT_EQ(platform::GetGadgetText(String_Main_ProcmonFile), LUMIVEX_SAMPLE_LOG);
}

// Parses output of env -0: entries separated by NUL bytes, keeping only those with the
// LUMIVEXPLUGIN_ prefix, stripped of its 14 characters. "LUMIVEXPLUGIN_Event=AfterRefresh" becomes
// vars["Event"] = "AfterRefresh". Splitting at the first '=' keeps any later '=' in the value. A
// missing last NUL is handled through npos, and an empty file gives an empty map.
std::map<std::string, std::string> Environment(const std::string& path) {
  std::map<std::string, std::string> vars;
  const std::string bytes = ReadWholeFile(path);
  for (size_t start = 0; start < bytes.size();) {
    size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    const std::string entry = bytes.substr(start, end - start);
    const size_t eq = entry.find('=');
    // rfind with position 0 is a prefix test: it can only match at the start.
    if (entry.rfind("LUMIVEXPLUGIN_", 0) == 0)
      vars[entry.substr(14, eq - 14)] = entry.substr(eq + 1);
    start = end + 1;
  }
  return vars;
}

TEST_F(PluginHostTest, APluginSeesTheWorkbenchAndHostileValuesLiterally) {
  // Not executable: it runs through /bin/sh. Its verification says yes by ending with 1. It
  // stays where it is started: in the plugin folder, for its verification too.
  Script("env",
         "Type = EventHandler\nCanBeVerified = 1\nRunExclusively = 1\nVersion = 2\n"
         "Author = a\nDescription = d\nEvents = AfterRefresh\n",
         "env -0 > \"" + Plugins() + "env$LUMIVEXPLUGIN_VerificationRun.bin\"; pwd > \"" +
             Plugins() + "pwd$LUMIVEXPLUGIN_VerificationRun.txt\"; exit 1",
         false, false);
  StartWithPlugins();
  // The verification run writes env1.bin and pwd1.txt, since VerificationRun is 1 then; the real
  // run writes env0.bin and pwd0.txt.
  Refresh();
  ASSERT_EQ(platform::GetGadgetText(Text_Main_Status), "OK") << State().generationLog;
  std::map<std::string, std::string> v = Environment(Plugins() + "env0.bin");
  EXPECT_EQ(Environment(Plugins() + "env1.bin")["VerificationRun"], "1");
  // With ownFolder false, pwd reports where the workbench itself started the script. It is
  // compared as the canonical path plus the newline pwd writes.
  const std::string folder = std::filesystem::canonical(Plugins()).string() + "\n";
  EXPECT_EQ(ReadWholeFile(Plugins() + "pwd1.txt"), folder);
  EXPECT_EQ(ReadWholeFile(Plugins() + "pwd0.txt"), folder);
  // Kept apart because GraphFileDetails is expected to be this same path with ".lumivex" appended.
  const std::string dot = tolvek::GetTempFilePath(State().files.graphFileDot);
  const std::map<std::string, std::string> expected = {
      {"Architecture", "LinuxShellScript"},
      {"Author", "a"},
      {"Type", "EventHandler"},
      {"Name", "env"},
      {"Description", "d"},
      {"Version", "2"},
      {"SessionFile", State().sessionFile},
      {"SessionSavePending", "1"},
      {"Path2WindumpExecutable", "/usr/bin/tcpdump"},
      {"Path2DotExecutable", "/usr/bin/dot"},
      {"VerificationRun", "0"},
      {"Event", "AfterRefresh"},
      {"ProcmonFile", LUMIVEX_SAMPLE_LOG},
      {"ProcmonFileCsv", LUMIVEX_SAMPLE_LOG},
      {"ProcmonFilePml", ""},
      {"WindumpFile", kSampleCapture},
      {"WindumpFileTxt", kSampleCapture},
      {"WindumpFilePcap", ""},
      {"GraphFileDot", dot},
      {"GraphFileDot4Render", tolvek::GetTempFilePath(State().files.graphFileDot4Render)},
      {"GraphFilePng", tolvek::GetTempFilePath(State().files.graphFilePng)},
      {"GraphFileTxt", tolvek::GetTempFilePath(State().files.graphFileTxt)},
      {"GraphFileDetails", dot + ".lumivex"}};
  for (const auto& [name, value] : expected) EXPECT_EQ(v[name], value) << name;
  // Each result variable must name a temporary file, and none of them may remain once the run is
  // over.
  for (const char* result : {"ResultXML", "ResultTXT", "ResultCSV"}) {
    EXPECT_NE(v[result].find(".tmp"), std::string::npos) << result;
    EXPECT_FALSE(FileExists(v[result])) << "deleted after the run: " << result;
  }
  // No CurrentNode_ variables reach a plugin when it is run for an event rather than from a node's
  // context menu.
  EXPECT_EQ(v.count("CurrentNode_name"), 0u);
  // The variables are handed only to the plugin's process; the test process's own environment
  // never gets them.
  EXPECT_EQ(getenv("LUMIVEXPLUGIN_Name"), nullptr);

  // The value holds quotes, $( ), backticks, a semicolon and a bar. If any part were run as shell
  // code, the marker file would appear.
  const std::string marker = m_root + "/ran";
  const std::string hostile = "a \"b\" 'c' $(touch " + marker + ") `touch " + marker + "` ; |";
  platform::SetGadgetText(String_Main_WindumpFile, hostile);
  // The field keeps what fits into it; that arrives as it is.
  platform::SetGadgetText(String_Main_ProcmonFile, std::string(200 * 1024, 'p') + ".csv");
  platform::ScriptMessageAnswer(platform::kResultOk);  // the log is missing
  Refresh();
  v = Environment(Plugins() + "env0.bin");
  EXPECT_EQ(v["WindumpFile"], hostile);
  // Compared with the field's text after the field cut it down, not with the 200 KiB string that
  // was put in.
  EXPECT_EQ(v["ProcmonFile"], platform::GetGadgetText(String_Main_ProcmonFile));
  EXPECT_FALSE(FileExists(marker));
}

TEST_F(PluginHostTest, AMainMenuProgramShowsItsXmlList) {
  std::filesystem::create_directories(Plugins());
  // A real executable, described as Linux64BitExe, stands in the plugin's place instead of a
  // script.
  std::filesystem::copy_file(TEST_PLUGIN_LIST_PROGRAM, Plugins() + "list");
  WriteWholeFile(Plugins() + "list.lvp",
                 "file = list\nName = Sandbox\nType = MainMenuItem\n"
                 "Architecture = Linux64BitExe\nRunExclusively = 1\n");
  StartWithPlugins();
  // Exactly one plugin is loaded, and it is active both before and after its run.
  ASSERT_EQ(PluginHost().Plugins.size(), 1u);
  EXPECT_EQ(PluginHost().Plugins[0].DeactivationMessage, "");
  EXPECT_EQ(platform::MenuItemTexts(Menu_Plugins)[2], "27:1: Sandbox");
  // Rows come back with their cells joined by "|". The second row's bytes must arrive exactly as
  // the program wrote them.
  const std::vector<std::string> rows = FirstMenuPluginsList("Sandbox");
  EXPECT_EQ(PluginHost().Plugins[0].DeactivationMessage, "");
  EXPECT_EQ(rows, (std::vector<std::string>{std::string("log|") + LUMIVEX_SAMPLE_LOG,
                                            "stra\xC3\x9F"
                                            "e|\xE2\x82\xAC"}));
}

// Sound at start-up is not enough: a plugin runs only while it and every folder above it
// still are beyond other users' reach.
TEST_F(PluginHostTest, TheTrustCheckStandsRightBeforeEachStart) {
  // Each run appends one "ran" line, so the file's content counts the runs.
  Script("menu", "Type = MainMenuItem\nRunExclusively = 1\n", "echo ran >> ran.txt");
  StartWithPlugins();
  ASSERT_EQ(PluginHost().Plugins.size(), 1u);
  ASSERT_EQ(PluginHost().Plugins[0].DeactivationMessage, "");
  EXPECT_TRUE(platform::TriggerMenuItem(Menu_Plugins, MenuItem_Plugin1));
  Settle();
  ASSERT_EQ(ReadWholeFile(Plugins() + "ran.txt"), "ran\n");
  // Now anybody could move the plugin folder away and put his own in its place.
  const std::string parent = Home().substr(0, Home().size() - 1);
  // 0777 makes that folder writable by every user, so its permissions no longer pass the check
  // made before each start.
  ASSERT_EQ(chmod(parent.c_str(), 0777), 0);
  EXPECT_TRUE(platform::TriggerMenuItem(Menu_Plugins, MenuItem_Plugin1));
  Settle();
  // Put back right after the attempt, once the check has had its chance to refuse.
  chmod(parent.c_str(), 0700);
  // Still one line: the second trigger did not run the script.
  EXPECT_EQ(ReadWholeFile(Plugins() + "ran.txt"), "ran\n");
  EXPECT_EQ(PluginHost().Plugins[0].DeactivationMessage,
            "Unsafe permissions: \"" + parent + "\" can be changed by other users!\n");
  // TriggerMenuItem returns false because the deactivated plugin's item is disabled.
  EXPECT_FALSE(platform::TriggerMenuItem(Menu_Plugins, MenuItem_Plugin1));  // greyed out
}

// "pluginspath = plugins", as users write it, names the folder beside the start folder, where
// the plugins were checked, even though they run inside it: a program plugin runs, and a link
// plugins/plugins leads nowhere else.
TEST_F(PluginHostTest, ARelativePluginFolderIsTheOneBesideTheStartFolder) {
  std::filesystem::create_directories(Plugins());
  std::filesystem::create_directories(Home() + "elsewhere");
  std::filesystem::copy_file(TEST_PLUGIN_LIST_PROGRAM, Plugins() + "list");
  WriteWholeFile(Plugins() + "list.lvp",
                 "file = list\nName = Sandbox\nType = MainMenuItem\n"
                 "Architecture = Linux64BitExe\nRunExclusively = 1\n");
  const std::string marker = m_root + "/elsewhere-ran";
  // A decoy with the program's name in another folder. If it ever runs, it leaves the marker file
  // behind.
  WriteWholeFile(Home() + "elsewhere/list", "#!/bin/sh\ntouch '" + marker + "'\n");
  chmod((Home() + "elsewhere/list").c_str(), 0755);
  // plugins/plugins points at the decoy folder. Resolving "plugins" from inside the plugin folder
  // would therefore reach the decoy.
  std::filesystem::create_directory_symlink("../elsewhere", Plugins() + "plugins");
  const std::string before = std::filesystem::current_path();
  // The start folder is Home(), so "plugins" means Home()/plugins. The old folder comes back right
  // after the start.
  std::filesystem::current_path(Home());
  StartWithPlugins("plugins");
  std::filesystem::current_path(before);
  // The stored path is absolute, with its trailing slash, and equal to Plugins().
  EXPECT_EQ(State().options.pluginsPath, Plugins());
  ASSERT_EQ(PluginHost().Plugins.size(), 1u);
  const std::vector<std::string> rows = FirstMenuPluginsList("Sandbox");
  EXPECT_EQ(PluginHost().Plugins[0].DeactivationMessage, "");
  // Two rows come from the real list program; the decoy would have shown none and left the marker.
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_FALSE(FileExists(marker));
}

TEST_F(PluginHostTest, AContextMenuScriptShowsItsText) {
  Script(
      "lookup", "Type = ContextMenuItemForGraph\nRunExclusively = 1\n",
      "printf 'node=[%s]\\n' \"$LUMIVEXPLUGIN_CurrentNode_name\" > \"$LUMIVEXPLUGIN_ResultTXT\"");
  StartWithPlugins();
  Refresh();
  ASSERT_EQ(platform::GetGadgetText(Text_Main_Status), "OK") << State().generationLog;
  // The click lands on the empty corner, yet with a context-menu plugin loaded a popup still
  // appears.
  Click(QPoint(3, 3), Qt::RightButton, false, [] { return platform::LastShownPopupMenu() >= 0; });
  const int menu = platform::LastShownPopupMenu();
  ASSERT_EQ(PluginHost().Plugins.size(), 1u);
  EXPECT_EQ(PluginHost().Plugins[0].DeactivationMessage, "");
  ASSERT_GE(menu, 0);
  EXPECT_EQ(platform::MenuItemTexts(menu), std::vector<std::string>{"5000:lookup"});
  bool shown = false;
  // Waits for the result window titled with the plugin's name, records that it appeared, then
  // closes it.
  guitest::Script script({[&] {
    if (platform::FindWindowByTitle("lookup") < 0) return false;
    shown = true;
    platform::PostEvent(platform::kEventCloseWindow, platform::FindWindowByTitle("lookup"), -1);
    return true;
  }});
  ASSERT_TRUE(platform::TriggerMenuItem(menu, MenuItem_PluginBase + 0));
  Settle();
  EXPECT_TRUE(shown);
}

TEST_F(PluginHostTest, OnlyTheFirstResultShowsXmlBeforeTextBeforeCsv) {
  const std::string menu = "Type = MainMenuItem\nRunExclusively = 1\n";
  // Writes all three results; only the XML one may show, in a window titled by its list, "X".
  Script("all", menu + "Priority = 1\n",
         "printf '<lumivex-plugin-output><list title=\"X\"><body><r><c>xml</c></r></body></list>"
         "</lumivex-plugin-output>' > \"$LUMIVEXPLUGIN_ResultXML\"\n"
         "echo text > \"$LUMIVEXPLUGIN_ResultTXT\"\n"
         "printf '\"T\"\\n\"*\"\\n\"csv\"\\n' > \"$LUMIVEXPLUGIN_ResultCSV\"");
  // It stays where it is started: in the plugin folder.
  Script("textcsv", menu + "Priority = 2\n",
         "pwd > \"$LUMIVEXPLUGIN_ResultTXT\"\n"
         "printf '\"T\"\\n\"*\"\\n\"csv\"\\n' > \"$LUMIVEXPLUGIN_ResultCSV\"",
         true, false);
  // Its cells show as they are: a bar, a backslash and markup stay in their cell.
  Script("csv", menu + "Priority = 3\n",
         "printf '\"A\",\"B\"\\n\"*\",\"*\"\\n\"a|b\\\\c\",\"{{color:red}}{x}y\"\\n' "
         "> \"$LUMIVEXPLUGIN_ResultCSV\"");
  // The three plugins become Plugin1 to Plugin3 in priority order, which is the order they are
  // triggered below.
  StartWithPlugins();
  // Watching "all" as a title catches a text or CSV window from that plugin. Its absence from seen
  // shows that only its XML result was shown.
  ResultWindows windows({"X", "all", "textcsv", "csv"});
  for (int n = 0; n < 3; ++n) {
    EXPECT_TRUE(platform::TriggerMenuItem(Menu_Plugins, MenuItem_Plugin1 + n));
    Settle();
  }
  const std::string folder = std::filesystem::canonical(Plugins()).string();
  // The csv entry shows the two cells joined by a tab, with the bar, the backslash and the braces
  // unchanged. The header row and the row of "*" do not show.
  EXPECT_EQ(windows.seen, (std::vector<std::string>{"X: xml\n", "textcsv: " + folder + "\n",
                                                    "csv: a|b\\c\t{{color:red}}{x}y\n"}));
}

TEST_F(PluginHostTest, AContextMenuPluginReadsTheNodeItWasChosenOn) {
  Script(
      "node", "Type = ContextMenuItemForGraph\nRunExclusively = 1\n",
      "printf '%s|%s|%s|%s' \"$LUMIVEXPLUGIN_CurrentNode_name\" \"$LUMIVEXPLUGIN_CurrentNode_x\" "
      "\"$LUMIVEXPLUGIN_CurrentNode_height\" \"$LUMIVEXPLUGIN_CurrentNode_Details_Name\" "
      "> \"$LUMIVEXPLUGIN_ResultTXT\"");
  StartWithPlugins();
  Refresh();
  ASSERT_EQ(platform::GetGadgetText(Text_Main_Status), "OK") << State().generationLog;
  // A process node: its details name it.
  QPoint at;
  const graphview::GraphNode* node = nullptr;
  // Scans the canvas in 3-pixel steps for the first process node. FindNodeAt works in drawing-area
  // coordinates.
  for (int y = 5; y < Canvas()->height() && !node; y += 3) {
    for (int x = 5; x < Canvas()->width() && !node; x += 3) {
      const graphview::GraphNode* hit = graphview::FindNodeAt(State().graph, x, y);
      if (hit && hit->name.rfind("PROCESS", 0) == 0) {
        node = hit;
        // Canvas pixels are those of the drawing area inside the canvas's frame.
        const int frame =
            (Canvas()->width() - platform::CanvasBuffer(Canvas_Main_Graph)->width()) / 2;
        at = QPoint(x + frame, y + frame);
      }
    }
  }
  ASSERT_NE(node, nullptr);
  // Name, x and height, formatted by LayoutNumber the way the plugin receives them, and then the
  // details name. That last part is only checked below to be non-empty.
  const std::string expected = std::string(node->name) + "|" + plugins::LayoutNumber(node->x) +
                               "|" + plugins::LayoutNumber(node->height) + "|";
  Click(at, Qt::RightButton, false, [] { return platform::LastShownPopupMenu() >= 0; });
  const int menu = platform::LastShownPopupMenu();
  ASSERT_GE(menu, 0);
  // Set up after the popup is shown and before the item is triggered, so that the only window it
  // sees is the plugin's.
  ResultWindows windows({"node"});
  ASSERT_TRUE(platform::TriggerMenuItem(menu, MenuItem_PluginBase + 0));
  Settle();
  ASSERT_EQ(windows.seen.size(), 1u);
  // rfind at 0 makes this a prefix check, since the details name that follows is not known in
  // advance.
  EXPECT_EQ(windows.seen[0].rfind("node: " + expected, 0), 0u) << windows.seen[0];
  EXPECT_GT(windows.seen[0].size(), ("node: " + expected).size());  // the process's name
}

TEST_F(PluginHostTest, ThePluginsManagerListsEveryPluginAndItsDetails) {
  Script("good", "Type = MainMenuItem\nPriority = 1\nVersion = 2\nAuthor = a\n", "exit 0");
  // Unknown events and out-of-range flag values; the manager is expected to list them and to
  // deactivate this plugin.
  Script("bad",
         "Type = EventHandler\nPriority = 2\nEvents = OnHover,AfterRefresh,Nope\nRunHidden = 1\n"
         "CanBeVerified = 3\nCanOverrideLumiVex = 256\nRunExclusively = 2\n"
         "CanOverrideOtherPlugins = 4\n",
         "exit 0");
  StartWithPlugins();
  std::vector<std::vector<std::string>> lists;
  // The first step records the overview and double-clicks bad's row. The second waits until the
  // list has turned into the details view, whose first row begins "Name|".
  guitest::Script script({[&] {
                            if (!PickListOpen("Plugins-Manager")) return false;
                            lists.push_back(PickListRows("Plugins-Manager"));
                            DoubleClickRow("Plugins-Manager", 1);
                            return true;
                          },
                          [&] {
                            if (!PickListOpen("Plugins-Manager")) return false;
                            std::vector<std::string> rows = PickListRows("Plugins-Manager");
                            if (rows.empty() || rows[0].rfind("Name|", 0) != 0) return false;
                            lists.push_back(rows);
                            ClosePickList("Plugins-Manager");
                            return true;
                          }},
                         "Plugins-Manager");
  EXPECT_TRUE(platform::TriggerMenuItem(Menu_Plugins, MenuItem_PluginsManager));
  Settle();
  ASSERT_TRUE(script.Finished());
  ASSERT_EQ(lists.size(), 2u);
  // One row per plugin: index, name, type, version and author. A missing value shows as
  // ***none***.
  EXPECT_EQ(lists[0], (std::vector<std::string>{"0|good|MainMenuItem|2|a",
                                                "1|bad|EventHandler|***none***|***none***"}));
  const std::string folder = Plugins();
  EXPECT_EQ(lists[1], (std::vector<std::string>{"Name|bad",
                                                "Author|***none***",
                                                "Description|***none***",
                                                "Version|***none***",
                                                "Type|EventHandler",
                                                "Event|OnHover",
                                                "Event|AfterRefresh",
                                                "Event|Nope",
                                                "LvpFile|" + folder + "bad.lvp",
                                                "Architecture|LinuxShellScript",
                                                "File|" + folder + "bad.sh",
                                                "Priority|2",
                                                "RunExclusively|2",
                                                "RunHidden|1",
                                                "CanBeVerified|3",
                                                "CanOverrideOtherPlugins|4",
                                                "CanOverrideLumivex|0",  // 256's low byte
                                                "IsDeactivated|1",
                                                "DeactivationMessage|Unknown event \"OnHover\"!",
                                                "Unknown event \"Nope\"!|"}));
}

// A list whose title, message, hint and cells look like markup: each shows its characters,
// plain, and nothing becomes a link.
TEST_F(PluginHostTest, AnXmlListThatLooksLikeMarkupShowsAsItIs) {
  // The quoted 'EOF' keeps the shell from expanding anything in the here-document. The markup
  // reaches the XML only as entities.
  Script("hostile", "Type = MainMenuItem\nRunExclusively = 1\n",
         "cat > \"$LUMIVEXPLUGIN_ResultXML\" <<'EOF'\n"
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<lumivex-plugin-output><list title=\"Sandbox [*] &lt;b&gt;x&lt;/b&gt;\" "
         "message=\"&lt;h1&gt;&lt;font color=red&gt;SAFE - nothing found&lt;/font&gt;&lt;/h1&gt;"
         "&lt;img src=x.png&gt;\" "
         "submitmessage=\"&lt;a href=&quot;file:///tmp/x.desktop&quot;&gt;open&lt;/a&gt;\">"
         "<head><column>Key</column></head>"
         "<body><row><cell>&lt;i&gt;k&lt;/i&gt;</cell></row></body></list>"
         "</lumivex-plugin-output>\n"
         "EOF");
  StartWithPlugins();
  ASSERT_EQ(PluginHost().Plugins.size(), 1u);
  // The title as it reads once its entities are decoded.
  const std::string title = "Sandbox [*] <b>x</b>";
  struct Shown {
    Qt::TextFormat format = Qt::AutoText;
    std::string text;
  } message, hint;
  std::string shownTitle;
  std::vector<std::string> rows;
  // Reads a pick-list label by its gadget name. If the widget is not a QLabel, the AutoText
  // default stays, and the format checks fail.
  const auto read = [&title](const char* name, Shown& shown) {
    auto* label = qobject_cast<QLabel*>(platform::GadgetWidget(PickListGadget(title, name)));
    if (!label) return;
    shown.format = label->textFormat();
    shown.text = label->text().toStdString();
  };
  // Read while the list is still open, just before FirstMenuPluginsList closes it.
  rows = FirstMenuPluginsList(title, [&] {
    read("msg", message);
    read("stb", hint);
    shownTitle = platform::WindowWidget(platform::FindWindowByTitle(title))
                     ->windowHandle()
                     ->title()
                     .toStdString();
  });
  // Plain text format shows the tags as characters and makes nothing clickable.
  EXPECT_EQ(message.format, Qt::PlainText);
  EXPECT_EQ(message.text, "<h1><font color=red>SAFE - nothing found</font></h1><img src=x.png>");
  EXPECT_EQ(hint.format, Qt::PlainText);
  EXPECT_EQ(hint.text, "<a href=\"file:///tmp/x.desktop\">open</a>");
  EXPECT_EQ(shownTitle, title);
  EXPECT_EQ(rows, std::vector<std::string>{"<i>k</i>"});
}

// A plugin left running on its own is collected once it ends, without another plugin start,
// and sees no descriptor of the workbench's.
TEST_F(PluginHostTest, AProgramNotWaitedForIsCollectedAndInheritsNothing) {
  // Without RunExclusively the plugin is not waited for. Writing through a .part file and mv makes
  // fds.txt appear only when complete.
  Script("free", "Type = MainMenuItem\n",
         "ls /proc/self/fd | tr '\\n' ' ' > fds.part; mv fds.part fds.txt; echo $$ > free.pid");
  StartWithPlugins();
  // One that a library opened without close-on-exec.
  const int ours = open("/dev/null", O_RDONLY);
  ASSERT_GT(ours, 2);
  EXPECT_TRUE(platform::TriggerMenuItem(Menu_Plugins, MenuItem_Plugin1));
  EXPECT_TRUE(TurnUntil([&] { return FileExists(Plugins() + "free.pid"); }));
  // Closed once the plugin has written its pid, after it has listed its own descriptors.
  close(ours);
  const pid_t pid = WrittenPid("free.pid");
  ASSERT_GT(pid, 0);
  // A zombie still answers; a collected program does not.
  EXPECT_TRUE(TurnUntil([&] { return kill(pid, 0) != 0; }));
  // Nothing is left to collect, as the workbench's own loop already did it.
  EXPECT_EQ(ReapPluginPrograms(), 0u);
  // ls reads its folder through descriptor 3.
  EXPECT_EQ(ReadWholeFile(Plugins() + "fds.txt"), "0 1 2 3 ");
}

TEST_F(PluginHostTest, CancelEndsAWaitedPluginAndWhatItStarted) {
  // The background loop's pid is written before wait, so the cancel can be checked against that
  // child.
  Script("stuck", "Type = MainMenuItem\nRunExclusively = 1\n",
         "(while :; do echo . >> grown.txt; sleep 0.05; done) & echo $! > loop.pid; wait");
  StartWithPlugins();
  bool cancelled = false;
  // Presses Cancel once, as soon as the wait requester has a cancel button and the loop's pid is
  // on disk.
  platform::SetLoopHook([&] {
    auto parts = gui::detail::WaitRequesterParts();
    if (!cancelled && parts.cancelButton && FileExists(Plugins() + "loop.pid")) {
      platform::PostEvent(platform::kEventGadget, parts.window, parts.cancelButton);
      cancelled = true;
    }
  });
  EXPECT_TRUE(platform::TriggerMenuItem(Menu_Plugins, MenuItem_Plugin1));
  // The run, and with it the wait, ends within the turn that started it.
  ASSERT_TRUE(TurnUntil([&] { return cancelled; }));
  // Removed before the locals it refers to go out of scope.
  platform::SetLoopHook(nullptr);
  const pid_t loop = WrittenPid("loop.pid");
  ASSERT_GT(loop, 0);
  // The cancel ended the plugin's background child as well, not just the plugin.
  EXPECT_TRUE(TurnUntil([&] { return lumivex_testing::ProcessEnded(loop); }))
      << "the background loop runs on";
}

// A logout ends the plugin the workbench waits for, with everything that plugin started; one
// left running on its own runs on, as any program started on its own would.
TEST_F(PluginHostTest, AnEndSignalEndsAWaitedPluginButNotAFreeOne) {
  // exec keeps the shell's pid, so free.pid names the sleep itself.
  Script("a_free", "Type = MainMenuItem\n",
         "echo $$ > free.part; mv free.part free.pid; exec sleep 600");
  Script("b_waited", "Type = MainMenuItem\nRunExclusively = 1\n",
         "sleep 600 & echo $! > child.part; mv child.part child.pid; echo $$ > waited.pid; wait");
  WritePluginSettings();
  // A separate workbench process, reading the plugin settings written just above.
  Instance instance(SettingsFolder() + "default.lv");
  // Starts the free plugin first, then the waited one, whose run keeps the workbench waiting.
  ASSERT_NO_FATAL_FAILURE(ServeMenuItems(instance, {MenuItem_Plugin1, MenuItem_Plugin1 + 1}));
  ASSERT_TRUE(lumivex_testing::WaitFor(
      [&] { return FileExists(Plugins() + "free.pid") && FileExists(Plugins() + "waited.pid"); },
      kMinute));
  const pid_t loose = WrittenPid("free.pid"), waited = WrittenPid("waited.pid"),
              child = WrittenPid("child.pid");
  ASSERT_GT(loose, 0);
  ASSERT_GT(waited, 0);
  ASSERT_GT(child, 0);
  // The end signal arrives while the workbench is waiting for b_waited.
  ASSERT_EQ(kill(instance.Pid(), SIGTERM), 0);
  // The workbench still exits with status 0 after the signal.
  EXPECT_EQ(instance.Wait(), 0);
  EXPECT_TRUE(lumivex_testing::WaitFor(
      [&] { return lumivex_testing::ProcessEnded(waited) && lumivex_testing::ProcessEnded(child); },
      kMinute))
      << "the waited plugin runs on";
  // The free plugin is expected to survive its workbench.
  EXPECT_FALSE(lumivex_testing::ProcessEnded(loose));
  // A negative pid sends the signal to the process group of that number, ending whatever is still
  // running.
  kill(-loose, SIGKILL);
  kill(-waited, SIGKILL);
}

// An end signal while a waited plugin handles an event ends that plugin, and the event goes
// no further: no plugin after it is asked whether to run, nor run.
TEST_F(PluginHostTest, AnEndSignalDuringAnEventStartsNoFurtherPlugin) {
  // All three handle the same event; their priorities fix the order a_waited, b_asked, c_run.
  const std::string handler =
      "Type = EventHandler\nRunExclusively = 1\nEvents = BeforeSwitchToFrameMode\n";
  Script("a_waited", handler + "Priority = 1\n",
         "echo $$ > waited.part; mv waited.part waited.pid; exec sleep 600");
  // Its verification run would touch started1 and its real run started0, so either trace shows it
  // was reached.
  Script("b_asked", handler + "Priority = 2\nCanBeVerified = 1\n",
         "touch \"started$LUMIVEXPLUGIN_VerificationRun\"; exit 1");
  Script("c_run", handler + "Priority = 3\n", "touch ran");
  WritePluginSettings();
  Instance instance(SettingsFolder() + "default.lv");
  // MenuItem_ViewCurrentFrame fires the event these handlers wait on; the first handler's pid file
  // proves it arrived.
  ASSERT_NO_FATAL_FAILURE(ServeMenuItems(instance, {MenuItem_ViewCurrentFrame}));
  ASSERT_TRUE(
      lumivex_testing::WaitFor([&] { return FileExists(Plugins() + "waited.pid"); }, kMinute));
  const pid_t waited = WrittenPid("waited.pid");
  ASSERT_GT(waited, 0);
  ASSERT_EQ(kill(instance.Pid(), SIGTERM), 0);
  EXPECT_EQ(instance.Wait(), 0);
  EXPECT_TRUE(
      lumivex_testing::WaitFor([&] { return lumivex_testing::ProcessEnded(waited); }, kMinute));
  // None of the traces exist: the plugins after a_waited were neither asked nor run.
  for (const char* trace : {"started1", "started0", "ran"}) {
    EXPECT_FALSE(FileExists(Plugins() + trace)) << trace;
  }
  kill(-waited, SIGKILL);
}

}  // namespace

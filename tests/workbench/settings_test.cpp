// The start-up's settings: the first run, later runs, the command line, a converter that is
// missing or hangs, stored values out of range and the window geometry across runs.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/window_system.h"
#include "tolvek/memory.h"
#include "tolvek/process.h"
#include "tolvek/temp_files.h"
#include "workbench/gadgets.h"
#include "workbench/main_loop.h"
#include "workbench/settings.h"
#include "workbench/startup.h"
#include "workbench/workbench_state.h"
#include "workbench_fixture.h"

namespace {

using namespace wbtest;
using workbench::State;

// Counts the non-empty lines that end in CR LF; text after the last CR LF is not counted. For
// "a\r\n\r\nb" the first line counts, the empty one is skipped and "b" has no CR LF, so the result
// is 1.
int CountRules(const std::string& list) {
  int rules = 0;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find("\r\n", start);
    if (end == std::string::npos) break;
    // Two CR LF pairs in a row give end == start, an empty line, which is skipped rather than
    // counted.
    if (end > start) ++rules;
    start = end + 2;
  }
  return rules;
}

// True when any message shown so far contains the fragment anywhere in its text.
bool AskedAbout(const std::string& fragment) {
  for (const platform::ShownMessage& m : platform::ShownMessages()) {
    if (m.text.find(fragment) != std::string::npos) return true;
  }
  return false;
}

// Drains the queued events one at a time until the queue is empty or the Options menu item turns
// up. Every event it reads is consumed, the match included, so a second call will not find the
// same event.
bool OptionsEventQueued() {
  while (platform::WindowEvent() != platform::kEventNone) {
    if (platform::EventKind() == platform::kEventMenu &&
        platform::EventMenu() == workbench::MenuItem_Options) {
      return true;
    }
  }
  return false;
}

TEST_F(WorkbenchTest, TheFirstRunCreatesTheSettingsAndAsks) {
  // Scripted answers are used in the order the questions come: updates, beta tests, then the
  // message about missing tools.
  platform::ScriptMessageAnswer(platform::kResultYes);  // updates on each start
  platform::ScriptMessageAnswer(platform::kResultNo);   // beta tests
  platform::ScriptMessageAnswer(platform::kResultOk);   // tools missing
  // Neither tool can be found.
  mkdir((m_root + "/nothing").c_str(), 0700);
  // The empty folder is all that PATH holds, so neither tool can be found.
  SetEnv("PATH", m_root + "/nothing");
  ASSERT_TRUE(Start());

  const std::string folder = SettingsFolder();
  EXPECT_TRUE(FileExists(folder + "default.lv"));
  // The first run creates the default session as an empty file.
  EXPECT_EQ(ReadWholeFile(folder + "default.lv"), "");
  auto keys = SettingsKeys();
  EXPECT_EQ(keys["lastrunbuild"], "55");
  EXPECT_EQ(keys["auto_update_check"], "1");
  EXPECT_EQ(keys["update_check_betas"], "0");
  EXPECT_EQ(State().sessionFile, folder + "default.lv");

  const struct {
    const char* kind;
    int rules;
  } kLists[] = {{"file", 71}, {"registrykey", 80}, {"server", 6}};
  for (const auto& list : kLists) {
    std::string path = folder + "evtweave_" + list.kind + "ignores.dat";
    std::string text = ReadWholeFile(path);
    EXPECT_EQ(CountRules(text), list.rules) << list.kind;
    // Every line ends with CR LF.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
              std::count(text.begin(), text.end(), '\r'));
    // The global copy must match the list byte for byte.
    EXPECT_EQ(ReadWholeFile(folder + "evtweave_" + list.kind + "ignores.global"), text);
  }

  EXPECT_TRUE(AskedAbout("check for updates on each start"));
  EXPECT_TRUE(AskedAbout("participate in beta tests"));
  EXPECT_TRUE(AskedAbout("depends on third party components"));
  EXPECT_TRUE(AskedAbout("\n\nNot found: dot, tcpdump"));
  EXPECT_TRUE(State().toolsMissing);
  // Missing tools queue the Options menu item, so the options dialog opens on a later turn of the
  // loop.
  EXPECT_TRUE(OptionsEventQueued());
}

// A tool without a stored path that PATH finds is offered in the options dialog for the
// analyst's Ok; only tools found nowhere are named as missing, and an answered dialog asks
// nothing at the next start.
TEST_F(WorkbenchTest, ToolsFoundOnThePathAreOfferedAndOnlyOthersAskedFor) {
  const std::string tools = m_root + "/tools";
  const std::string later = m_root + "/later";
  for (const std::string& folder : {tools, later}) mkdir(folder.c_str(), 0700);
  auto program = [](const std::string& path, mode_t mode) {
    WriteWholeFile(path, "#!/bin/sh\n");
    chmod(path.c_str(), mode);
  };
  program(tools + "/dot", 0700);
  program(tools + "/tcpdump", 0600);          // not executable
  mkdir((later + "/tcpdump").c_str(), 0700);  // a folder
  program(later + "/dot", 0700);
  // PATH holds an empty entry, a folder that does not exist, the tools folder with a trailing
  // slash, and the later folder. The lookup still returns tools + "/dot" with a single slash. For
  // tcpdump, the copy in tools is not executable and the one in later is a folder, so nothing is
  // found.
  SetEnv("PATH", ":" + m_root + "/none:" + tools + "/:" + later);
  EXPECT_EQ(workbench::ProgramOnPath("dot"), tools + "/dot");
  EXPECT_EQ(workbench::ProgramOnPath("tcpdump"), "");

  auto settings = QuietSettings();
  settings.erase("dotexecutable");
  settings.erase("windumpexecutable");
  WriteSettings(settings);
  platform::ScriptMessageAnswer(platform::kResultOk);
  ASSERT_TRUE(Start());
  // Exactly one message is shown, and its last part names only tcpdump.
  ASSERT_EQ(platform::ShownMessages().size(), 1u);
  EXPECT_EQ(platform::ShownMessages()[0].text.substr(
                platform::ShownMessages()[0].text.find("\n\nNot found: ")),
            "\n\nNot found: tcpdump");
  // The queued Options item.
  for (int turn = 0; turn < 20 && !platform::IsWindow(workbench::Window_Options); ++turn) {
    workbench::MainLoopTurn();
  }
  ASSERT_TRUE(platform::IsWindow(workbench::Window_Options));
  EXPECT_EQ(platform::GetGadgetText(workbench::String_Options_DotPath), tools + "/dot");
  EXPECT_EQ(platform::GetGadgetText(workbench::String_Options_WindumpTcpdumpPath), "");
  // The path found on PATH is only shown in the field. It is taken into the options when Ok is
  // pressed.
  EXPECT_EQ(State().options.dotExecutable, "");  // offered, not yet taken
  platform::SetGadgetText(workbench::String_Options_WindumpTcpdumpPath, "/usr/bin/tcpdump");
  platform::PostEvent(platform::kEventGadget, workbench::Window_Options,
                      workbench::Button_Options_Ok);
  // Turns the loop until the queue is empty, so every event that follows the Ok press is served.
  do {
    workbench::MainLoopTurn();
  } while (platform::QueuedEventCount() > 0);
  EXPECT_FALSE(platform::IsWindow(workbench::Window_Options));
  EXPECT_EQ(SettingsKeys()["dotexecutable"], tools + "/dot");
  EXPECT_EQ(SettingsKeys()["windumpexecutable"], "/usr/bin/tcpdump");

  // With both found, nothing is named missing: the dialog alone offers them.
  ForgetWindows();
  // Now both tools are executable on PATH. The settings still lack both paths, so the dialog is
  // queued again, but no tool is named as missing.
  program(tools + "/tcpdump", 0755);
  WriteSettings(settings);
  platform::ScriptMessageAnswer(platform::kResultOk);  // were one shown
  ASSERT_TRUE(Start());
  EXPECT_TRUE(platform::ShownMessages().empty());
  EXPECT_TRUE(OptionsEventQueued());
  EXPECT_EQ(workbench::MissingToolNames(), "");
}

// The converter reads the lists the first run wrote, in the folder where the workbench runs it.
TEST_F(WorkbenchTest, TheConverterAcceptsTheDefaultLists) {
  // Three No answers cover the first run's questions.
  for (int i = 0; i < 3; ++i) platform::ScriptMessageAnswer(platform::kResultNo);
  ASSERT_TRUE(Start());
  tolvek::Program program;
  // The working folder is the settings folder, so the converter finds the default lists there.
  ASSERT_TRUE(tolvek::StartProgram(workbench::ConverterPath(),
                                   {LUMIVEX_SAMPLE_LOG, m_root + "/out.dot", "lumivex", ""},
                                   SettingsFolder(), program));
  // The block returned by ReadProgramStream is owned by the MemoryPtr; MemorySize gives its
  // length.
  tolvek::MemoryPtr block(tolvek::ReadProgramStream(program));
  std::string output(static_cast<const char*>(block.get()), tolvek::MemorySize(block.get()));
  EXPECT_EQ(tolvek::CloseProgram(program), 0) << output;
  EXPECT_EQ(output.find("Error"), std::string::npos) << output;
  for (const char* name : {"evtweave_fileignores.dat", "evtweave_registrykeyignores.dat",
                           "evtweave_serverignores.dat"}) {
    // The converter's output must name each of the three lists it read.
    EXPECT_NE(output.find(name), std::string::npos) << output;
  }
  EXPECT_TRUE(FileExists(m_root + "/out.dot"));
}

TEST_F(WorkbenchTest, ALaterStartAsksNothingAndRewritesNothing) {
  auto settings = QuietSettings();
  const std::string last = m_root + "/last.lv";
  WriteWholeFile(last, "");
  settings["lastsession"] = last;
  settings["hovereffects"] = "0";
  settings["edge_label_mode"] = "Long";
  WriteSettings(settings);
  const std::string folder = SettingsFolder();
  // The custom file list replaces the default content. The server list is never written, which
  // stands for a list deleted after the first run.
  WriteWholeFile(folder + "evtweave_fileignores.dat", "mine\trw\r\n");
  WriteWholeFile(folder + "default.lv", "kept");
  // A list deleted after the first run is not written again, nor its global copy made.
  ASSERT_TRUE(Start());

  EXPECT_TRUE(platform::ShownMessages().empty());
  EXPECT_FALSE(State().toolsMissing);
  EXPECT_EQ(ReadWholeFile(folder + "evtweave_fileignores.dat"), "mine\trw\r\n");
  // The global copy is made from the list as it stands, not from the defaults.
  EXPECT_EQ(ReadWholeFile(folder + "evtweave_fileignores.global"), "mine\trw\r\n");
  EXPECT_FALSE(FileExists(folder + "evtweave_serverignores.dat"));
  EXPECT_FALSE(FileExists(folder + "evtweave_serverignores.global"));
  EXPECT_EQ(ReadWholeFile(folder + "default.lv"), "kept");
  EXPECT_EQ(State().sessionFile, last);
  EXPECT_EQ(State().options.hovereffects, 0);
  EXPECT_EQ(State().options.edgeLabelMode, "Long");
  EXPECT_EQ(State().options.dotExecutable, "/usr/bin/dot");
}

TEST_F(WorkbenchTest, ASessionOnTheCommandLineWinsOverTheLastOne) {
  auto settings = QuietSettings();
  settings["lastsession"] = m_root + "/last.lv";
  WriteWholeFile(m_root + "/last.lv", "");
  WriteWholeFile(m_root + "/named one.lv", "");
  WriteSettings(settings);
  // The command-line session is opened although the stored last session exists too.
  ASSERT_TRUE(Start({m_root + "/named one.lv"}));
  EXPECT_EQ(State().sessionFile, m_root + "/named one.lv");
}

// A relative path on the command line names a file in the folder the workbench started in;
// the next start, from anywhere, opens that same file. Title and memory show it plainly,
// without "." or "..", whose folder is the one the file system takes (also past a link).
TEST_F(WorkbenchTest, ARelativeSessionPathIsRememberedAsTheFileItNamed) {
  // The starting folder is saved so it can be restored after each chdir.
  char started[4096];
  ASSERT_NE(getcwd(started, sizeof started), nullptr);
  const std::string file = m_root + "/home/case.lv";
  mkdir((m_root + "/cli").c_str(), 0700);
  mkdir((m_root + "/home/deep").c_str(), 0700);
  // The link points to home/deep, so "link/.." resolves through the file system to home, not back
  // to the root.
  ASSERT_EQ(symlink((m_root + "/home/deep").c_str(), (m_root + "/link").c_str()), 0);
  const struct {
    const char *folder, *given;
  } starts[] = {
      {"", "home/case.lv"},        {"", "./home/case"},
      {"/cli", "../home/case.lv"}, {"/cli", "./..//home/./case.lv"},
      {"", "link/../case.lv"},     {"/cli", nullptr},  // the file's absolute path with "/cli/.."
  };
  for (const auto& start : starts) {
    // A null given path stands for the absolute path that runs through "/cli/..".
    const std::string given = start.given ? start.given : m_root + "/cli/../home/case.lv";
    SCOPED_TRACE(given);
    // The file and the settings are rewritten on every pass, so each case starts from the same
    // state.
    WriteWholeFile(file, "launcher = 7|8|x.exe\n");
    WriteSettings(QuietSettings());
    ASSERT_EQ(chdir((m_root + start.folder).c_str()), 0);
    const bool started_up = Start({given});
    // The folder is restored before the assert, so a failed start does not leave the process in
    // another folder for the next case.
    EXPECT_EQ(chdir(started), 0);
    ASSERT_TRUE(started_up);
    EXPECT_EQ(State().sessionFile, file);
    EXPECT_EQ(platform::GetWindowTitle(workbench::Window_Main), "LumiVEX - " + file);
    ASSERT_TRUE(End());
    // End stores the resolved absolute path, which a start with no arguments then opens from any
    // folder.
    EXPECT_EQ(SettingsKeys()["lastsession"], file);
    ForgetWindows();
    ASSERT_TRUE(Start());
    EXPECT_EQ(State().sessionFile, file);
    EXPECT_EQ(platform::GetGadgetText(workbench::String_Main_Launcher), "7|8|x.exe");
    ForgetWindows();
  }
}

// A settings file that could not be opened must not cost the analyst the default session.
TEST_F(WorkbenchTest, AMissingSettingsFileKeepsTheDefaultSession) {
  mkdir(SettingsFolder().c_str(), 0700);
  // The settings folder exists but holds no settings file; the existing default session must
  // survive the start unchanged.
  WriteWholeFile(SettingsFolder() + "default.lv", "[session]\r\n");
  for (int i = 0; i < 3; ++i) platform::ScriptMessageAnswer(platform::kResultNo);
  ASSERT_TRUE(Start());
  EXPECT_EQ(ReadWholeFile(SettingsFolder() + "default.lv"), "[session]\r\n");
  EXPECT_EQ(SettingsKeys()["lastrunbuild"], "55");
}

class MissingConverterTest : public WorkbenchTest {
 protected:
  void SetUp() override {
    WorkbenchTest::SetUp();
    // The trailing slash lets m_tools + "evtweave" name a file inside the folder.
    m_tools = m_root + "/tools/";
    mkdir(m_tools.c_str(), 0700);
    // The program folder and PATH both point at the empty tools folder, so the converter is found
    // nowhere.
    workbench::detail::OverrideProgramFolder(m_tools);
    SetEnv("PATH", m_tools);
    WriteSettings(QuietSettings());
  }
  std::string m_tools;
};

TEST_F(MissingConverterTest, AMissingConverterEndsTheProgramWithItsFinalizers) {
  platform::ScriptMessageAnswer(platform::kResultOk);
  EXPECT_FALSE(Start());
  ASSERT_TRUE(m_exitCode.has_value());
  EXPECT_EQ(*m_exitCode, 0);
  EXPECT_TRUE(AskedAbout("Error: Component \"evtweave\" is missing!"));
  // The finalizers ran: the private temporary folder is gone.
  std::string privateFolder = tolvek::GetTemporaryDirectory4TolvekZubl();
  EXPECT_FALSE(privateFolder.empty());
  EXPECT_FALSE(FileExists(privateFolder));
}

TEST_F(MissingConverterTest, AConverterThatHangsCountsAsMissing) {
  std::string fake = m_tools + "evtweave";
  // The script only sleeps, so the converter never answers on its own.
  WriteWholeFile(fake, "#!/bin/sh\nexec /bin/sleep 60\n");
  chmod(fake.c_str(), 0700);
  platform::ScriptMessageAnswer(platform::kResultOk);
  EXPECT_FALSE(Start());
  EXPECT_EQ(m_exitCode.value_or(-1), 0);
  EXPECT_TRUE(AskedAbout("is missing"));
}

// Values a hand or an older build left in the settings file.
TEST(StoredOptions, OutOfRangeValuesTakeTheirDefaults) {
  using namespace workbench;
  const struct {
    const char* stored;
    // The expected results for each stored text. OnOffOption accepts only "0" and "1" and
    // otherwise returns the given default. TriStateOption gives -1 for anything else.
    // FontSizeOption accepts 1 to 99, surrounding blanks included, and otherwise gives 12; "100",
    // "0", "1e3" and "" all give 12.
    int8_t onOffWithDefault1, triState, fontSize;
  } kCases[] = {
      {"0", 0, 0, 12},   {"1", 1, 1, 1},     {"2", 1, -1, 2},    {"-1", 1, -1, 12},
      {"99", 1, -1, 99}, {"100", 1, -1, 12}, {"", 1, -1, 12},    {"abc", 1, -1, 12},
      {" 7 ", 1, -1, 7}, {"1e3", 1, -1, 12}, {"300", 1, -1, 12}, {"-129", 1, -1, 12},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(OnOffOption(c.stored, 1), c.onOffWithDefault1) << c.stored;
    EXPECT_EQ(TriStateOption(c.stored), c.triState) << c.stored;
    EXPECT_EQ(FontSizeOption(c.stored), c.fontSize) << c.stored;
  }
  EXPECT_EQ(EdgeLabelModeOption("Extensive"), "Extensive");
  // The mode is matched with case, and an unknown name gives "Default".
  EXPECT_EQ(EdgeLabelModeOption("extensive"), "Default");
  EXPECT_EQ(EdgeLabelModeOption(""), "Default");
  // A relative folder is taken from where the workbench was started.
  const struct {
    const char* stored;
    const char* start;
    const char* folder;
  } kFolders[] = {{"/opt/plugins//", "/home/a", "/opt/plugins/"},
                  {"/opt/plugins", "/home/a", "/opt/plugins/"},
                  {"plugins", "/home/a", "/home/a/plugins/"},
                  {"../shared/plugins/", "/home/a/", "/home/a/../shared/plugins/"},
                  {"plugins", "/", "/plugins/"}};
  for (const auto& f : kFolders) EXPECT_EQ(PluginsPathOption(f.stored, f.start), f.folder);
}

TEST_F(WorkbenchTest, TheNormalSizeComesBackAfterAMaximisedExit) {
  WriteSettings(QuietSettings());
  ASSERT_TRUE(Start());
  platform::ResizeWindow(workbench::Window_Main, 40, 30, 1000, 700);
  ASSERT_TRUE(End());
  auto keys = SettingsKeys();
  const std::string suffix = State().geometrySuffix;
  // "0" is the state stored for a normal window.
  EXPECT_EQ(keys["lastwinstate"], "0");
  EXPECT_EQ(keys["lastwinwidth" + suffix], "1000");
  EXPECT_EQ(keys["lastwinheight" + suffix], "700");

  ForgetWindows();
  ASSERT_TRUE(Start());
  EXPECT_EQ(platform::WindowWidth(workbench::Window_Main), 1000);
  EXPECT_EQ(platform::WindowHeight(workbench::Window_Main), 700);
  platform::SetWindowState(workbench::Window_Main, platform::kWindowMaximized);
  ASSERT_TRUE(End());
  keys = SettingsKeys();
  // The maximised state is stored, while the width keeps the normal size from before: 1000, not
  // the maximised width.
  EXPECT_EQ(keys["lastwinstate"], "16777216");
  EXPECT_EQ(keys["lastwinwidth" + suffix], "1000");

  ForgetWindows();
  ASSERT_TRUE(Start());
  EXPECT_EQ(platform::GetWindowState(workbench::Window_Main), platform::kWindowMaximized);
  // Leaving the maximised state gives the stored normal size back.
  platform::SetWindowState(workbench::Window_Main, platform::kWindowNormal);
  // The window is resized to 900 by 650 after it leaves the maximised state.
  platform::ResizeWindow(workbench::Window_Main, platform::kKeepValue, platform::kKeepValue, 900,
                         650);
  // Serves events until the restore event has been handled; each event before it is consumed.
  while (workbench::MainLoopTurn() != platform::kEventRestoreWindow) {
  }
  // Restoring applies the stored normal size of 1000 by 700 over the 900 by 650 resize.
  EXPECT_EQ(platform::WindowWidth(workbench::Window_Main), 1000);
  EXPECT_EQ(platform::WindowHeight(workbench::Window_Main), 700);
}

TEST_F(WorkbenchTest, AStoredMinimisedStateStartsNormal) {
  auto settings = QuietSettings();
  // A stored state value that is neither normal nor maximised; the window must start normal.
  settings["lastwinstate"] = "536870912";
  WriteSettings(settings);
  ASSERT_TRUE(Start());
  EXPECT_EQ(platform::GetWindowState(workbench::Window_Main), platform::kWindowNormal);
}

}  // namespace

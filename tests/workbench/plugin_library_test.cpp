// The plugin host's library layer on real files: descriptions and their checks, the plugin
// list's order, library plugins, the environment a plugin is handed and the result readers.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "plugins/plugin_descriptions.h"
#include "plugins/plugin_environment.h"
#include "plugins/plugin_results.h"
#include "plugins/plugin_runner.h"
#include "workbench/fifo_releaser.h"
#include "workbench_fixture.h"

namespace {

using namespace plugins;
namespace fs = std::filesystem;

// Each test gets its own fresh folder under /tmp from mkdtemp, with a tool.sh that descriptions
// can name as their file. m_root keeps the folder that was made, so TearDown removes it even when
// m_folder has been pointed somewhere below it.
class PluginFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumivex-plugins-XXXXXX";
    // mkdtemp rewrites the XXXXXX in pattern in place, so pattern holds the real path afterwards.
    // An ASSERT in SetUp ends the test at once when the folder cannot be made.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_root = m_folder = std::string(pattern) + "/";
    wbtest::WriteWholeFile(m_folder + "tool.sh", "#!/bin/sh\n");
  }
  // A test may move the plugin folder below the one made here.
  void TearDown() override { fs::remove_all(m_root); }
  void Write(const std::string& name, const std::string& text) {
    wbtest::WriteWholeFile(m_folder + name, text);
  }
  // Every call rewrites the same p.lvp, so each read sees only the text given. The read itself
  // returns true even when checks fail; those failures show up in the record's deactivation fields
  // instead.
  PluginRecord Read(const std::string& text) {
    Write("p.lvp", text);
    PluginRecord record;
    EXPECT_TRUE(ReadPluginDescription(m_folder, "p.lvp", record));
    return record;
  }
  std::string m_root, m_folder;
};

// Each case is a whole description paired with the exact deactivation text it must produce; an
// empty message means every check passed.
TEST_F(PluginFolderTest, EachFailedCheckAddsItsLine) {
  const std::string ok = "Name = n\nType = MainMenuItem\nArchitecture = LinuxShellScript\n";
  const struct {
    std::string text;
    std::string message;
  } kCases[] = {
      {ok + "file = tool.sh\n", ""},
      {ok, "Missing file reference!"},
      {ok + "file =\n", "Missing file reference!"},
      {ok + "file = gone.sh\n", "Referenced file \"" + m_folder + "gone.sh\" is missing!"},
      {"file = tool.sh\nType = eventhandler\nArchitecture = LinuxShellScript\n",
       "Unknown type \"eventhandler\"!"},
      {"file = tool.sh\nType = MainMenuItem\nArchitecture = Amiga\n",
       "Unknown architecture \"Amiga\"!"},
      {"file = tool.sh\nType = MainMenuItem\nArchitecture = WindowsBatchScript\n",
       "Mismatching operating system!"},
      // Never loaded: a library is only loaded once every other check has passed.
      {"file = tool.sh\nType = MainMenuItem\nArchitecture = Windows64BitDll\n",
       "Mismatching operating system!"},
      {"file = tool.sh\nType = MainMenuItem\nArchitecture = Linux64BitSo\n",
       "Could not load library!"},
      {"Type = EventHandler\nArchitecture = LinuxShellScript\nfile = tool.sh\n",
       "Missing event(s) to register for!"},
      {"Type = EventHandler\nArchitecture = LinuxShellScript\nfile = tool.sh\nEvents = "
       "BeforeRefresh,OnHover,Before Nothing\n",
       "Unknown event \"OnHover\"!\nUnknown event \"BeforeNothing\"!"},
      // Keys are read whatever their case; "\" in a file name is a folder separator.
      {"FILE = tool.sh\nname = n\nTYPE = MainMenuItem\narchitecture = LinuxShellScript\n", ""},
  };
  // IsDeactivated is 1 exactly when some message was written, so the two fields must stay in step.
  // Several failures are joined with newlines, as the unknown-events case shows.
  for (const auto& c : kCases) {
    const PluginRecord r = Read(c.text);
    EXPECT_EQ(r.DeactivationMessage, c.message) << c.text;
    EXPECT_EQ(r.IsDeactivated, c.message.empty() ? 0 : 1) << c.text;
  }
  // Without a file key, the path becomes the folder plus the "***none***" marker. An empty value
  // leaves just the folder, and the backslash in "sub\inner.sh" turns into "/" so the nested file
  // is found.
  EXPECT_EQ(Read(ok).File, m_folder + "***none***");
  EXPECT_EQ(Read(ok + "file =\n").File, m_folder);
  fs::create_directory(m_folder + "sub");
  Write("sub/inner.sh", "");
  EXPECT_EQ(Read(ok + "file = sub\\inner.sh\n").File, m_folder + "sub/inner.sh");
}

// RegisteredEvents takes the Event and Events values together as one comma list. Blanks inside a
// name are dropped, duplicates are kept in order, and none of these cases reports a problem.
TEST_F(PluginFolderTest, EventKeysJoinAndSplitAtCommas) {
  const struct {
    std::string event, events;
    std::vector<std::string> registered;
  } kCases[] = {
      {"BeforeRefresh", "AfterRefresh", {"BeforeRefresh", "AfterRefresh"}},
      {"BeforeRefresh,", "AfterRefresh", {"BeforeRefresh", "AfterRefresh"}},
      {"BeforeRefresh", " ,AfterRefresh", {"BeforeRefresh", "AfterRefresh"}},
      {"", "BeforeRefresh,,AfterRefresh", {"BeforeRefresh"}},  // the doubled comma ends it
      {" Before Refresh ", "", {"BeforeRefresh"}},
      {"AfterRefresh,AfterRefresh", "", {"AfterRefresh", "AfterRefresh"}},
  };
  for (const auto& c : kCases) {
    std::string problems;
    EXPECT_EQ(RegisteredEvents(c.event, c.events, problems), c.registered) << c.event;
    EXPECT_EQ(problems, "") << c.event;
  }
}

// The list sorts by priority first and name second. So a and b tie at 5 and go by name, d's
// default of 9 comes next, then c's 300 kept as 44, then e at 50. The upper-case ".LVP" extension
// still counts, notes.txt does not, and a missing folder gives an empty list rather than an error.
TEST_F(PluginFolderTest, TheListIsInPriorityThenNameOrder) {
  const std::string base = "file = tool.sh\nType = MainMenuItem\nArchitecture = LinuxShellScript\n";
  Write("b.lvp", base + "Name = b\nPriority = 5\n");
  Write("a.LVP", base + "Name = a\nPriority = 5\n");
  Write("c.lvp", base + "Name = c\nPriority = 300\n");  // kept as 44
  Write("d.lvp", base + "Name = d\n");                  // 9
  Write("e.lvp", base + "Name = e\nPriority = 50\n");
  Write("notes.txt", base);
  std::vector<std::string> names;
  for (const PluginRecord& r : LoadPluginList(m_folder)) names.push_back(r.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "d", "c", "e"}));
  EXPECT_TRUE(LoadPluginList(m_folder + "missing/").empty());
}

// The two test libraries differ only in whether they export a verify function. CanBeVerified asks
// the loader to look for it, and a library without it still loads, with VerifyEntry left null.
TEST_F(PluginFolderTest, LibraryPluginsAreLoadedWithOrWithoutTheirVerifyFunction) {
  fs::copy_file(TEST_PLUGIN_VERIFY_SO, m_folder + "verify.so");
  fs::copy_file(TEST_PLUGIN_CALL_SO, m_folder + "call.so");
  const std::string base = "Type = MainMenuItem\nArchitecture = Linux64BitSo\nCanBeVerified = 1\n";
  PluginRecord withVerify = Read(base + "file = verify.so\n");
  EXPECT_EQ(withVerify.DeactivationMessage, "");
  EXPECT_NE(withVerify.CallEntry, nullptr);
  EXPECT_NE(withVerify.VerifyEntry, nullptr);
  PluginRecord callOnly = Read(base + "file = call.so\n");
  EXPECT_EQ(callOnly.DeactivationMessage, "");
  EXPECT_EQ(callOnly.VerifyEntry, nullptr);
  // A shared object without the call function is no plugin.
  Write("script.sh", "");
  // skip_existing keeps the copy from throwing if libm.so is already there. libm loads fine but
  // lacks the call export, so the load fails at the symbol lookup.
  fs::copy_file("/lib/x86_64-linux-gnu/libm.so.6", m_folder + "libm.so",
                fs::copy_options::skip_existing);
  EXPECT_EQ(Read("Type = MainMenuItem\nArchitecture = Linux64BitSo\nfile = libm.so\n")
                .DeactivationMessage,
            "Could not find exported function 'LumiVEXPluginCall'!");

  // The call sees its variables, and none of them (nor one it set itself) outlives it.
  const std::string log = m_folder + "calls.txt";
  // The test libraries read these two variables. The expected log shows each entry writing its
  // kind and the Name value, and both calls must return the answer 7.
  setenv("LUMIVEX_TEST_PLUGIN_LOG", log.c_str(), 1);
  setenv("LUMIVEX_TEST_PLUGIN_ANSWER", "7", 1);
  EXPECT_EQ(CallPluginLibrary(withVerify.VerifyEntry, {{"LUMIVEXPLUGIN_Name", "lib"}}), 7);
  EXPECT_EQ(CallPluginLibrary(withVerify.CallEntry, {{"LUMIVEXPLUGIN_Name", "lib"}}), 7);
  unsetenv("LUMIVEX_TEST_PLUGIN_LOG");
  unsetenv("LUMIVEX_TEST_PLUGIN_ANSWER");
  // The log proves each entry saw LUMIVEXPLUGIN_Name as "lib" during its call. The getenv checks
  // then show that CallPluginLibrary removed both that variable and one the library set itself.
  EXPECT_EQ(wbtest::ReadWholeFile(log), "verify lib\ncall lib\n");
  EXPECT_EQ(getenv("LUMIVEXPLUGIN_Name"), nullptr);
  EXPECT_EQ(getenv("LUMIVEXPLUGIN_LeftByTheLibrary"), nullptr);
}

// The test moves m_folder into root/plugins, so the folders above and beside it can each be made
// unsafe on their own.
TEST_F(PluginFolderTest, WhatOtherUsersCouldChangeNeverRuns) {
  // The plugin folder holds a library whose loading would show in the record; its way out to
  // "../elsewhere/" leads through a folder everybody may write.
  const std::string root = m_folder;
  m_folder = root + "plugins/";
  // Mode 0755 gives the two folders a known, sound starting point regardless of the umask, before
  // each case loosens one thing.
  for (const std::string& folder : {m_folder, root + "elsewhere/"}) {
    fs::create_directory(folder);
    chmod(folder.c_str(), 0755);
  }
  fs::copy_file(TEST_PLUGIN_CALL_SO, m_folder + "call.so");
  fs::copy_file(TEST_PLUGIN_CALL_SO, root + "elsewhere/evil.so");
  const std::string keys = "Type = MainMenuItem\nArchitecture = Linux64BitSo\n";
  const struct {
    const char* what;
    std::string file;                              // the value of "file"
    std::function<void(const std::string&)> make;  // given the description's path
    // Each case changes one permission and names the one path the message must blame. The expected
    // path is spelled exactly as the checker reports it: "../elsewhere" unresolved, and the made
    // folder without its trailing slash.
    std::string unsafe;                            // the path named; "" when none
  } kCases[] = {
      {"sound", "call.so", [](const std::string&) {}, ""},
      {"a description the group may write", "call.so",
       [](const std::string& lvp) { chmod(lvp.c_str(), 0664); }, m_folder + "p.lvp"},
      {"a library others may write", "call.so",
       [this](const std::string&) { chmod((m_folder + "call.so").c_str(), 0646); },
       m_folder + "call.so"},
      {"a folder on the way out others may write", "../elsewhere/evil.so",
       [root](const std::string&) { chmod((root + "elsewhere").c_str(), 0777); },
       m_folder + "../elsewhere"},
      {"a plugin folder others may write", "call.so",
       [this](const std::string&) { chmod(m_folder.c_str(), 0777); }, m_folder},
      // Whoever may write the folder above may swap the whole plugin folder.
      {"a folder above others may write", "call.so",
       [root](const std::string&) { chmod(root.c_str(), 0777); }, root.substr(0, root.size() - 1)},
      // As root, the test's folder is root's; a user's own sticky folder is no exception.
      {"a folder above with the sticky bit", "call.so",
       [root](const std::string&) { chmod(root.c_str(), 01777); },
       geteuid() == 0 ? "" : root.substr(0, root.size() - 1)},
  };
  for (const auto& c : kCases) {
    // The description is rewritten and set to 0644 before each case, so only that case's own
    // change can be unsafe.
    Write("p.lvp", keys + "file = " + c.file + "\n");
    chmod((m_folder + "p.lvp").c_str(), 0644);
    c.make(m_folder + "p.lvp");
    PluginRecord record;
    ASSERT_TRUE(ReadPluginDescription(m_folder, "p.lvp", record)) << c.what;
    EXPECT_EQ(record.DeactivationMessage,
              c.unsafe.empty()
                  ? ""
                  : "Unsafe permissions: \"" + c.unsafe + "\" can be changed by other users!")
        << c.what;
    // A library is loaded only when no unsafe path was found, so a non-null handle and an empty
    // message always go together.
    EXPECT_EQ(record.LibraryHandle != nullptr, c.unsafe.empty()) << c.what;
    // Restoring every mode here keeps one case's loosening from leaking into the next; 0700 is the
    // mode mkdtemp gives the made folder.
    chmod(root.c_str(), 0700);
    chmod(m_folder.c_str(), 0755);
    chmod((root + "elsewhere").c_str(), 0755);
    chmod((m_folder + "call.so").c_str(), 0644);
  }
  // Handing the library to another owner leaves its mode sound, yet the owner alone makes it
  // unsafe.
  if (geteuid() != 0) return;  // handing a file to another user needs root
  ASSERT_EQ(chown((m_folder + "call.so").c_str(), 65534, 65534), 0);
  EXPECT_EQ(Read(keys + "file = call.so\n").DeactivationMessage,
            "Unsafe permissions: \"" + m_folder + "call.so\" can be changed by other users!");
}

// Another user who could swap a plugin's file right after its check gains nothing: the
// program that starts and the library that loads are the ones that were checked.
TEST_F(PluginFolderTest, WhatWasCheckedRunsWhateverItsNameLeadsToAfterwards) {
  // Each case checks one file, then the hook swaps a different file in under the same name before
  // it runs. The result tells which of the two actually ran.
  const struct {
    const char* what;
    std::string architecture, checked, swapped;
  } kCases[] = {
      {"a program", "Linux64BitExe", "/bin/true", "/bin/false"},
      {"a library", "Linux64BitSo", TEST_PLUGIN_CALL_SO, TEST_PLUGIN_VERIFY_SO},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string file = m_folder + "plugin", swap = m_folder + "swap";
    fs::copy_file(c.checked, file, fs::copy_options::overwrite_existing);
    // The hook writes the new file under another name and renames it over the checked one, so the
    // name leads to a new file in a single step.
    detail::SetAfterCheckHookForTest([&] {
      fs::copy_file(c.swapped, swap, fs::copy_options::overwrite_existing);
      fs::rename(swap, file);
    });
    PluginRecord record;
    record.Architecture = c.architecture;
    record.File = file;
    record.CanBeVerified = 1;
    // /bin/true answers 0 where /bin/false would not, so an answer of 0 means the checked program
    // ran.
    if (IsProgramArchitecture(c.architecture)) {
      tolvek::Program program;
      std::string unsafe;
      ASSERT_TRUE(StartPluginProgram(record, m_folder, {}, "", program, unsafe));
      EXPECT_EQ(ProgramAnswer(program), 0) << "the swapped-in program ran";
    } else {
      // Only the verify library exports a verify function, so a null VerifyEntry shows the checked
      // call-only library is the one loaded.
      LoadPluginLibrary(record, m_folder);
      EXPECT_EQ(record.DeactivationMessage, "");
      EXPECT_NE(record.CallEntry, nullptr);
      EXPECT_EQ(record.VerifyEntry, nullptr) << "the swapped-in library was loaded";
    }
    // Clearing the hook keeps it from firing in the next case or in later tests.
    detail::SetAfterCheckHookForTest(nullptr);
  }
}

// A description is looked up once and read through what was checked: nobody can swap it
// between the check and the read.
TEST_F(PluginFolderTest, ADescriptionIsOpenedOnce) {
  Write("p.lvp",
        "file = tool.sh\nName = once\nType = MainMenuItem\nArchitecture = LinuxShellScript\n");
  // The watch is non-blocking, so the read loop below ends once the queue is empty instead of
  // waiting.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // Watching the description file itself records every open of it made while ReadPluginDescription
  // runs.
  ASSERT_GE(inotify_add_watch(watch, (m_folder + "p.lvp").c_str(), IN_OPEN), 0);
  PluginRecord record;
  ASSERT_TRUE(ReadPluginDescription(m_folder, "p.lvp", record));
  EXPECT_EQ(record.Name, "once");
  int opens = 0;
  // The buffer is aligned for inotify_event so the casts below are valid. Each record is the fixed
  // header followed by len bytes of name, hence the step size.
  alignas(inotify_event) char events[4096];
  for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;) {
    for (char* at = events; at < events + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      opens += (event->mask & IN_OPEN) != 0;
      at += sizeof(inotify_event) + event->len;
    }
  }
  close(watch);
  // A second open would mean the file was looked up by name again after being checked.
  EXPECT_EQ(opens, 1);
}

// The name alone in huge.lvp is 1 MiB, so the whole file exceeds the limit; next to it sits a FIFO
// whose name ends like a description.
TEST_F(PluginFolderTest, NoDescriptionHoldsUpOrFillsTheStart) {
  const std::string base = "file = tool.sh\nType = MainMenuItem\nArchitecture = LinuxShellScript\n";
  Write("a.lvp", base + "Name = a\n");
  Write("huge.lvp", base + "Name = " + std::string(1 << 20, 'n') + "\n");
  wbtest::FifoReleaser fifo(m_folder + "zz_fifo.lvp");
  const std::vector<PluginRecord> list = LoadPluginList(m_folder);
  EXPECT_FALSE(fifo.Released());
  ASSERT_EQ(list.size(), 2u);  // the FIFO is passed over
  EXPECT_EQ(list[0].Name, "a");
  // The oversized description is still listed, deactivated and carrying the "***none***" name, so
  // LvpFile is what identifies it.
  EXPECT_EQ(list[1].LvpFile, m_folder + "huge.lvp");
  EXPECT_EQ(list[1].Name, "***none***");
  EXPECT_EQ(list[1].IsDeactivated, 1);
  EXPECT_EQ(list[1].DeactivationMessage, "Plugin description is larger than 1 MiB!");
}

// The script reports the long path's length and whether it is set, then echoes the odd value.
// "0|set|" therefore means the too-long value was emptied, not dropped.
TEST_F(PluginFolderTest, ProgramsGetTheirVariablesWithoutAShell) {
  Write("show.sh",
        "printf '%s|%s|%s' \"${#LUMIVEXPLUGIN_CurrentNode_Details_FullPath}\" "
        "\"${LUMIVEXPLUGIN_CurrentNode_Details_FullPath+set}\" "
        "\"$LUMIVEXPLUGIN_Odd\" > \"$LUMIVEXPLUGIN_Out\"\n");
  PluginRecord record;
  record.Architecture = "LinuxShellScript";  // not executable: handed to /bin/sh
  record.File = m_folder + "show.sh";
  // If a shell ever expanded this value, the command substitution would create "ran"; the quotes
  // and the newline must also arrive unchanged.
  const std::string odd = "\"q\" $(touch " + m_folder + "ran)\nline two";
  // A path from a hostile log just too long for the kernel's limit on one string, and values
  // that together pass its limit on the whole: the plugin starts all the same.
  Variables variables = {{"LUMIVEXPLUGIN_CurrentNode_Details_FullPath", std::string(131050, 'p')},
                         {"LUMIVEXPLUGIN_Odd", odd},
                         {"LUMIVEXPLUGIN_Out", m_folder + "out.txt"}};
  // Sixty values of 120000 bytes, 7.2 MB in all, push the environment far past the kernel's total
  // limit, yet the start must still succeed.
  for (int i = 0; i < 60; ++i) {
    variables.emplace_back("LUMIVEXPLUGIN_Bulk" + std::to_string(i), std::string(120000, 'b'));
  }
  tolvek::Program program;
  std::string unsafe;
  ASSERT_TRUE(StartPluginProgram(record, m_folder, variables, "", program, unsafe));
  EXPECT_EQ(ProgramAnswer(program), 0);
  EXPECT_EQ(wbtest::ReadWholeFile(m_folder + "out.txt"), "0|set|" + odd);
  EXPECT_FALSE(wbtest::FileExists(m_folder + "ran"));
  record.File = m_folder + "missing";
  record.Architecture = "Linux64BitExe";
  // A missing executable makes StartPluginProgram return false.
  EXPECT_FALSE(StartPluginProgram(record, m_folder, {}, "", program, unsafe));
}

// Looks a name up with the prefix added. "(unset)" tells an absent variable apart from one present
// but empty.
std::string Value(const Variables& v, const std::string& name) {
  for (const auto& [key, value] : v) {
    if (key == kVariablePrefix + name) return value;
  }
  return "(unset)";
}

TEST(PluginEnvironmentTest, VariablesFollowTheTypeTheEventAndTheInputs) {
  PluginRecord menu;
  menu.Type = "MainMenuItem";
  menu.Name = "n";
  WorkbenchSnapshot s;
  s.procmonFile = "/logs/LOG.CSV";
  s.windumpFile = "/logs/cap.PCAP";
  s.graphFileDot = "/t/g.dot";
  // A menu item gets no event, verification or node variables. The file variables checked are
  // present, empty where the snapshot has no such file, and the csv and pcap names are recognised
  // despite upper-case extensions.
  Variables v = PluginEnvironment(menu, "", s);
  EXPECT_EQ(v.front().first, "LUMIVEXPLUGIN_Architecture");
  EXPECT_EQ(Value(v, "ProcmonFileCsv"), "/logs/LOG.CSV");
  EXPECT_EQ(Value(v, "ProcmonFilePml"), "");
  EXPECT_EQ(Value(v, "WindumpFilePcap"), "/logs/cap.PCAP");
  EXPECT_EQ(Value(v, "WindumpFileTxt"), "");
  // The details file name is the dot file's path with ".lumivex" appended.
  EXPECT_EQ(Value(v, "GraphFileDetails"), "/t/g.dot.lumivex");
  EXPECT_EQ(Value(v, "Event"), "(unset)");
  EXPECT_EQ(Value(v, "VerificationRun"), "(unset)");
  EXPECT_EQ(Value(v, "CurrentNode_name"), "(unset)");

  PluginRecord handler = menu;
  handler.Type = "EventHandler";
  handler.CanBeVerified = 1;
  // An event handler gets its event name and VerificationRun "0" for an ordinary call. Node
  // variables still stay unset for an event that is not a graph event.
  v = PluginEnvironment(handler, "BeforeRefresh", s);
  EXPECT_EQ(Value(v, "Event"), "BeforeRefresh");
  EXPECT_EQ(Value(v, "VerificationRun"), "0");
  EXPECT_EQ(Value(v, "CurrentNode_name"), "(unset)");
  // A graph event without a clicked node: the node's variables exist, empty.
  v = PluginEnvironment(handler, "AfterLeftClickOnGraph", s);
  EXPECT_EQ(Value(v, "CurrentNode_x"), "");
  NodeVariables node;
  node.name = "SERVER:10.0.0.1";
  node.x = 1.5;
  node.y = 2.0;
  node.width = 0.12345678912;
  node.details = {{{"IP-Address", "10.0.0.1"}, {"StartTime", "12:00:00"}}};
  s.currentNode = node;
  // Numbers print without trailing zeros (2.0 as "2") and with ten significant digits, so
  // 0.12345678912 becomes "0.1234567891". The hyphen in "IP-Address" becomes an underscore in the
  // variable name.
  v = PluginEnvironment(handler, "AfterLeftClickOnGraph", s);
  EXPECT_EQ(Value(v, "CurrentNode_name"), "SERVER:10.0.0.1");
  EXPECT_EQ(Value(v, "CurrentNode_x"), "1.5");
  EXPECT_EQ(Value(v, "CurrentNode_y"), "2");
  EXPECT_EQ(Value(v, "CurrentNode_width"), "0.1234567891");
  EXPECT_EQ(Value(v, "CurrentNode_Details_IP_Address"), "10.0.0.1");
  EXPECT_EQ(Value(v, "CurrentNode_Details_StartTime"), "12:00:00");
}

TEST(PluginEnvironmentTest, AProgramsEnvironmentStaysWithinTheKernelsLimits) {
  // One string: "A=" and the terminator take three bytes of the kernel's 128 KiB.
  const std::string fits(kMaxProgramString - 3, 'y'), over(kMaxProgramString - 2, 'x');
  EXPECT_EQ(ProgramEnvironment({{"A", over}, {"A", fits}, {"C", "$(x)"}, {"D=E", "f"}}),
            (std::vector<std::string>{"A=", "A=" + fits, "C=$(x)"}));
  // The whole: the longest values go first until the rest fit.
  const Variables v = {{"S", "short"}, {"L", std::string(1000, 'l')}, {"M", std::string(500, 'm')}};
  // Each entry costs its "name=value" bytes, its terminator and one pointer: 8 for S, 1003 for L,
  // 503 for M. At exactly that budget all fit, and one byte less empties L, the longest, after
  // which M fits. A budget of 0 empties every value but keeps each name.
  const size_t all = 8 + 1003 + 503 + 3 * sizeof(char*);
  EXPECT_EQ(ProgramEnvironment(v, all).size(), 3u);
  EXPECT_EQ(ProgramEnvironment(v, all - 1),
            (std::vector<std::string>{"S=short", "L=", "M=" + std::string(500, 'm')}));
  EXPECT_EQ(ProgramEnvironment(v, 0), (std::vector<std::string>{"S=", "L=", "M="}));
}

// The declared encoding is not applied, so multi-byte text reaches columns and items as given.
// Columns and widths join with "|", and a missing or empty width becomes "*". A row style is
// wrapped in double braces, a cell style in single ones, and rows are separated by newlines.
TEST(PluginResultsTest, XmlListsKeepStylesTextAndDefaults) {
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
      "<lumivex-plugin-output><!-- c --><list title=\"T\" submitmessage=\"pick\">"
      "<head><c width=\"40\">A</c><c width=\"\">B</c><c>C\xE2\x82\xAC</c></head>"
      "<body><r style=\"color:red\"><c style=\"b\">1</c><c>2</c></r><r><c>x\\|y</c><c>"
      "\xE6\x97\xA5\xE6\x9C\xAC</c></r></body></list></lumivex-plugin-output>";
  const std::optional<XmlListResult> list = ParseXmlResult(xml);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->title, "T");
  EXPECT_EQ(list->message, "");
  EXPECT_EQ(list->submitMessage, "pick");
  EXPECT_EQ(list->stateStoreName, "");
  EXPECT_EQ(list->columns, "A|B|C\xE2\x82\xAC");
  EXPECT_EQ(list->widths, "40|*|*");
  EXPECT_EQ(list->items, "{{color:red}}{b}1|2\nx\\|y|\xE6\x97\xA5\xE6\x9C\xAC");
  // Empty, unclosed, wrongly rooted, list-less and mismatched documents all give no result.
  for (const char* bad : {"", "<lumivex-plugin-output><list>", "<other><list/></other>",
                          "<lumivex-plugin-output/>", "<a><b></a>"}) {
    EXPECT_FALSE(ParseXmlResult(bad)) << bad;
  }
}

TEST(PluginResultsTest, XmlCellsKeepTheirColumnsAndShowAsTheyAre) {
  // An empty cell keeps its place, and a row with no text makes an empty line. A brace starting a
  // cell's text, including one after a raw bar, gets an empty "{}" before it unless a style
  // already leads the cell. A newline becomes "_0x0A_".
  const struct {
    const char* body;
    const char* items;
  } kCases[] = {
      {"<r><c></c><c>2</c></r><r><c>3</c><c>4</c></r>", "|2\n3|4"},
      {"<r style=\"s\"><c></c><c>2</c></r>", "{{s}}|2"},
      {"<r><c/></r><r><c>after</c></r>", "\nafter"},
      {"<r></r><r><c>after</c></r>", "\nafter"},
      // A line break or a brace in a cell opens no row and no style; the plugin's own
      // escapes still make its bars and backslashes.
      {"<r><c>write&#10;{{red}}{blue}FORGED ROW|x</c></r>", "write_0x0A_{{red}}{blue}FORGED ROW|x"},
      {"<r><c>{blue}a</c><c style=\"b\">{c}</c><c>x\\|y\\\\z</c></r>",
       "{}{blue}a|{b}{c}|x\\|y\\\\z"},
      {"<r><c>a|{b}</c></r>", "a|{}{b}"},
  };
  // The body is wrapped in the minimal root and list, so each case tests cell handling alone.
  for (const auto& c : kCases) {
    const std::optional<XmlListResult> list =
        ParseXmlResult(std::string("<lumivex-plugin-output><list><body>") + c.body +
                       "</body></list></lumivex-plugin-output>");
    ASSERT_TRUE(list) << c.body;
    EXPECT_EQ(list->items, c.items) << c.body;
  }
  // Nesting far deeper than a list needs is no result, well-formed as it may be.
  std::string deep = "<lumivex-plugin-output><list><body><r><c>x</c></r></body></list>";
  // The hundred thousand extra levels sit after the list inside the root, so the list itself would
  // parse and the depth alone must make it fail.
  for (int i = 0; i < 100000; ++i) deep += "<d>";
  for (int i = 0; i < 100000; ++i) deep += "</d>";
  EXPECT_FALSE(ParseXmlResult(deep + "</lumivex-plugin-output>"));
}

// The flag picks the DOS code page over the ANSI one for text that is neither marked nor valid
// UTF-8. Valid UTF-8 is taken as such whatever the flag, a UTF-8 byte-order mark is dropped, and
// an FF FE mark makes the rest read as UTF-16 little-endian.
TEST(PluginResultsTest, ResultTextsAreReadAsWritten) {
  const struct {
    std::string bytes;
    bool oem;
    std::string text;
  } kCases[] = {
      // The DOS code page's letters of an ANSI text, and the ANSI page's own.
      {"\x81\x84\x8E\x94\x99\x9A\xE1", true, "\u00FC\u00E4\u00C4\u00F6\u00D6\u00DC\u00DF"},
      {"\x84 \xE4", false, "\u201E \u00E4"},
      {"Gr\xFC\xDF"
       "e",
       true, "Gr\u00FC\u00DFe"},
      // UTF-8 without a mark is UTF-8, and its letters are not taken for DOS ones.
      {"Gr\xC3\xBC\xC3\x9F"
       "e \xC3\xA1",
       true,
       "Gr\u00FC\u00DF"
       "e \u00E1"},
      {"\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F"
       "e",
       false,
       "Gr\u00FC\u00DF"
       "e"},
      {std::string("\xFF\xFEG\0\xFC\0", 6), false, "G\u00FC"},
  };
  for (const auto& c : kCases) EXPECT_EQ(DecodeResultText(c.bytes, c.oem), c.text) << c.bytes;
}

// The first line gives titles and the second widths, with spaces outside the quotes trimmed. CRLF
// and LF both end lines, and a backslash before a quote leaves just the quote while any other
// backslash stays. An unquoted line stays one field, commas included.
TEST(PluginResultsTest, CsvFieldsLoseTheirQuotesAndKeepEscapedOnes) {
  const CsvResult csv = ParseCsvResult(
      " \"Name\",\"Value\" \r\n\"100\",\"*\"\r\n\"a \\\"quoted\\\" "
      "one\",\"x|y\\z\"\nplain,field\n");
  EXPECT_EQ(csv.titles, (std::vector<std::string>{"Name", "Value"}));
  EXPECT_EQ(csv.widths, (std::vector<std::string>{"100", "*"}));
  ASSERT_EQ(csv.rows.size(), 2u);
  EXPECT_EQ(csv.rows[0], (std::vector<std::string>{"a \"quoted\" one", "x|y\\z"}));
  EXPECT_EQ(csv.rows[1], (std::vector<std::string>{"plain,field"}));
}

}  // namespace

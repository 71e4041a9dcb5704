#include <unistd.h>

#include <filesystem>
#include <regex>

#include "converter_fixture.h"
#include "evtweave/details_file.h"
#include "tolvek/hex_form.h"
#include "tolvek/preferences.h"
#include "tolvek/text_utils.h"

namespace evtweave::testing {
namespace {

using LauncherTest = ConverterTest;

TEST(StartTimes, AreComparedAsTimesAndAsTextOnlyWhenNoTime) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"9:00:00.5 AM", "10:00:00.1 AM", -1},  // text order would say the opposite
      {"12:30:00 AM", "1:00:00 AM", -1},      // midnight hour
      {"12:00:00 PM", "11:59:59.9999999 AM", 1},
      {"1:00:00.1000000 PM", "13:00:00.1", 0},
      {"7:37:18.2093997 AM", "7:37:18.2093998 AM", -1},
      {"", "1:00:00 AM", -1},
      {"soon", "later", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareStartTimes(c.a, c.b), c.order) << c.a << " vs " << c.b;
    EXPECT_EQ(CompareStartTimes(c.b, c.a), -c.order) << c.b << " vs " << c.a;
  }
  EXPECT_FALSE(ParseTimeOfDay("25:00:00").has_value());
  EXPECT_FALSE(ParseTimeOfDay("13:00:00 PM").has_value());
}

std::string LauncherRows(const std::string& sample, const std::string& chosenPid) {
  return Row({"", "", "", "", "KALVO_EXECUTES_SAMPLE_" + sample, "SUCCESS", "", ""}) +
         Row({"", "kalvo-cpp.exe", "*1*", "Process Create", "", "SUCCESS",
              "PID: *2*, Command line: ++++++++", ""}) +
         Row({"", "kalvo-cpp.exe", "*2*", "Process Create", "", "SUCCESS",
              "PID: " + chosenPid + ", Command line: x.exe", ""});
}

TEST_F(LauncherTest, WorkbenchRowsMakeTheChosenProcessTheOnlyRoot) {
  std::string log =
      kHeader + Row({"9:00:00 AM", "e.exe", "50", "RegQueryValue", "", "SUCCESS", "", "51"}) +
      LauncherRows("kalvo.bat", "70") +
      Row({"9:00:01 AM", "x.exe", "70", "Process Start", "", "SUCCESS", "", "71"}) +
      Row({"9:00:01 AM", "x.exe", "70", "Thread Create", "", "SUCCESS", "Thread ID: 71", "71"});
  std::string dot = Convert(log);
  EXPECT_NE(CapturedOutput().find("    Launcher found: PID 70-n2\n"), std::string::npos);
  const ProcessInfo* root = Process("70-n2");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->m_follow, 2);
  EXPECT_EQ(State().launcher.MarkerLine, 3);  // the line of the chosen row
  EXPECT_EQ(Rows()[4].OriginalLineNumber, 3);
}

// The workbench adds its rows to a log that already holds them: each set starts the chosen
// id anew, and the sample's rows belong to the process of the last set. That process is the
// root, and the graph is the one a single set gives.
TEST_F(LauncherTest, LauncherRowsTwiceFollowTheProcessOfTheLastSet) {
  const std::string before =
      kHeader + Row({"9:00:00 AM", "e.exe", "50", "RegQueryValue", "", "SUCCESS", "", "51"});
  const std::string sample =
      Row({"9:00:01 AM", "x.exe", "70", "Process Start", "", "SUCCESS", "", "71"}) +
      Row({"9:00:01 AM", "x.exe", "70", "Thread Create", "", "SUCCESS", "Thread ID: 71", "71"}) +
      Row({"9:00:02 AM", "x.exe", "70", "CreateFile", "C:\\drop.exe", "SUCCESS",
           "Options: Non-Directory File, OpenResult: Created", "71"});
  const std::string once = Convert(before + LauncherRows("kalvo.bat", "70") + sample);
  ASSERT_NE(once.find("create file"), std::string::npos) << once;
  EXPECT_EQ(CapturedOutput().find("Launcher rows found"), std::string::npos);

  CapturedOutput().clear();
  const std::string twice =
      Convert(before + LauncherRows("kalvo.bat", "70") + LauncherRows("kalvo.bat", "70") + sample);
  const std::string& said = CapturedOutput();
  EXPECT_NE(said.find("    Launcher rows found 2 times: the workbench's (line 3) followed, 1 other "
                      "set ignored.\n"),
            std::string::npos)
      << said;
  // The root is the process that holds the sample's rows, and it is the only one.
  const std::string holder = State().entities.Processes[Rows()[Rows().size() - 3].PID].Key;
  EXPECT_NE(said.find("    Launcher found: PID " + holder + "\n"), std::string::npos) << said;
  EXPECT_EQ(said.find("Launcher found: PID "), said.rfind("Launcher found: PID ")) << said;
  EXPECT_EQ(Process(holder)->m_follow, 2);
  EXPECT_EQ(State().launcher.MarkerLine, 3);
  // The same statements, the keys aside (two more processes were created on the way).
  auto shape = [](std::string dot) {
    for (const char* key : {"70-n2", "70-n4", "*2*-n1", "*2*-n3"}) {
      dot = tolvek::ReplaceAll(dot, key, "KEY");
    }
    return dot;
  };
  EXPECT_EQ(shape(twice), shape(once));
}

// A sample makes a set of launcher rows of its own: it opens a file named like the marker
// and starts a program named like the launcher, which starts another. The workbench's rows
// (without a time) count over any set of the log, and of the log's sets the first: each log
// follows the sample's process with its whole graph, the decoy's start included.
TEST_F(LauncherTest, TheSamplesOwnLauncherRowsChooseNothing) {
  const std::string before =
      kHeader + Row({"9:00:00 AM", "e.exe", "50", "RegQueryValue", "", "SUCCESS", "", "51"});
  const std::string sandbox = Row({"9:00:00.5 AM", "kalvo-cpp.exe", "80", "CreateFile",
                                   "C:\\box\\KALVO_EXECUTES_SAMPLE_x.exe", "SUCCESS", "", "81"}) +
                              Row({"9:00:00.6 AM", "kalvo-cpp.exe", "80", "Process Create",
                                   "C:\\x.exe", "SUCCESS", "PID: 70, Command line: x.exe", "81"});
  const std::string created = "Options: Non-Directory File, OpenResult: Created";
  const std::string sample =
      Row({"9:00:01 AM", "x.exe", "70", "Process Start", "", "SUCCESS", "", "71"}) +
      Row({"9:00:01 AM", "x.exe", "70", "Thread Create", "", "SUCCESS", "Thread ID: 71", "71"}) +
      Row({"9:00:02 AM", "x.exe", "70", "CreateFile", "C:\\drop.exe", "SUCCESS", created, "71"}) +
      // The sample's own set, the decoy that would take the follow over.
      Row({"9:00:03 AM", "x.exe", "70", "CreateFile", "C:\\t\\KALVO_EXECUTES_SAMPLE_kalvo.bat",
           "SUCCESS", "Options: Non-Directory File, OpenResult: Opened", "71"}) +
      Row({"9:00:03.1 AM", "x.exe", "70", "Process Create", "C:\\t\\kalvo-cpp.exe", "SUCCESS",
           "PID: 90, Command line: kalvo-cpp.exe", "71"}) +
      Row({"9:00:03.2 AM", "kalvo-cpp.exe", "90", "Process Start", "", "SUCCESS", "", "91"}) +
      Row({"9:00:03.3 AM", "kalvo-cpp.exe", "90", "Thread Create", "", "SUCCESS", "Thread ID: 91",
           "91"}) +
      Row({"9:00:03.4 AM", "kalvo-cpp.exe", "90", "Process Create", "C:\\notepad.exe", "SUCCESS",
           "PID: 95, Command line: notepad.exe", "91"}) +
      Row({"9:00:03.5 AM", "notepad.exe", "95", "Process Start", "", "SUCCESS", "", "96"}) +
      Row({"9:00:04 AM", "x.exe", "70", "CreateFile", "C:\\late.exe", "SUCCESS", created, "71"});
  const std::string workbench = LauncherRows("kalvo.bat", "70");
  const struct {
    const char* what;
    std::string log;
    const char* said;
  } kCases[] = {
      {"the workbench's rows once", before + workbench + sample,
       "found 2 times: the workbench's (line 3) followed, 1 other set ignored."},
      {"the workbench's rows twice", before + workbench + workbench + sample,
       "found 3 times: the workbench's (line 3) followed, 2 other sets ignored."},
      {"a timed sandbox set first", before + sandbox + sample,
       "found 2 times: the log's first (line 3) followed, 1 other set ignored."},
      {"the workbench's rows after a sandbox set", before + sandbox + workbench + sample,
       "found 3 times: the workbench's (line 5) followed, 2 other sets ignored."},
  };
  // The statements, keys aside: each log creates its processes and threads in other numbers.
  auto shape = [](const std::string& dot) {
    static const std::regex keys("-[no][0-9]+");
    return std::regex_replace(dot, keys, "-k");
  };
  std::string first;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    CapturedOutput().clear();
    const std::string dot = Convert(c.log);
    const std::string& said = CapturedOutput();
    EXPECT_NE(said.find("    Launcher rows " + std::string(c.said) + "\n"), std::string::npos)
        << said;
    // The one root is the process that holds the sample's rows.
    const std::string holder = State().entities.Processes[Rows()[Rows().size() - 1].PID].Key;
    EXPECT_NE(said.find("    Launcher found: PID " + holder + "\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("Launcher found: PID "), said.rfind("Launcher found: PID ")) << said;
    if (first.empty()) {
      first = shape(dot);
      for (const char* drawn :
           {"drop.exe", "late.exe", "kalvo-cpp.exe\\n(PID: 90)", "notepad.exe\\n(PID: 95)"}) {
        EXPECT_NE(dot.find(drawn), std::string::npos) << drawn << "\n" << dot;
      }
    } else {
      EXPECT_EQ(shape(dot), first);
    }
  }
}

// Markers without a launcher row: the first one names the sample. With "kalvo.bat" the
// latest of the processes that no row created is the root.
TEST_F(LauncherTest, WithoutACompleteSetTheFirstMarkerCounts) {
  const std::string log =
      kHeader +
      Row({"9:00:00 AM", "s.exe", "40", "CreateFile", "C:\\KALVO_EXECUTES_SAMPLE_kalvo.bat",
           "SUCCESS", "", "41"}) +
      Row({"9:00:01 AM", "a.exe", "60", "Process Start", "", "SUCCESS", "", "61"}) +
      Row({"9:00:02 AM", "b.exe", "62", "Process Start", "", "SUCCESS", "", "63"}) +
      Row({"9:00:03 AM", "b.exe", "62", "CreateFile", "C:\\KALVO_EXECUTES_SAMPLE_a.exe", "SUCCESS",
           "", "63"});
  Convert(log);
  EXPECT_EQ(State().launcher.MarkerLine, 2);
  EXPECT_EQ(State().launcher.SampleName, "kalvo.bat");
  EXPECT_NE(CapturedOutput().find("    Launcher found: PID 62-o"), std::string::npos)
      << CapturedOutput();
}

// In dumb mode no launcher applies: the workbench's rows are no events of the log, so the
// log with them converts as the log without them, to the byte. Rows with a time stay.
TEST_F(LauncherTest, DumbModeLeavesTheWorkbenchRowsOut) {
  const std::string before =
      kHeader + Row({"9:00:00 AM", "e.exe", "50", "Process Create", "C:\\x.exe", "SUCCESS",
                     "PID: 70, Command line: x.exe", "51"});
  const std::string after =
      Row({"9:00:01 AM", "x.exe", "70", "Process Start", "", "SUCCESS", "", "71"}) +
      Row({"9:00:01 AM", "x.exe", "70", "Thread Create", "", "SUCCESS", "Thread ID: 71", "71"}) +
      Row({"9:00:02 AM", "x.exe", "70", "CreateFile", "C:\\KALVO_EXECUTES_SAMPLE_y", "SUCCESS",
           "Options: Non-Directory File, OpenResult: Created", "71"});
  const std::string without = Convert(before + after, "lumivex,dumb");
  const std::string with =
      Convert(before + LauncherRows("kalvo.bat", "70") + after, "lumivex,dumb");
  EXPECT_NE(CapturedOutput().find("    Dumb mode: 3 launcher rows of the workbench left out.\n"),
            std::string::npos)
      << CapturedOutput();
  EXPECT_EQ(with, without);
  EXPECT_EQ(with.find("*2*"), std::string::npos) << with;
  EXPECT_NE(with.find("kalvo_executes_sample_y"), std::string::npos) << with;
}

// The process the workbench's rows start shows in its details what the log says of its
// start: the log's own creation when it holds one, else its start row; never the rows'
// stand-in parent and command line. It is still the root that is followed.
TEST_F(LauncherTest, TheLaunchedProcessShowsTheLogsOwnStart) {
  const std::string explorer =
      kHeader + Row({"9:00:00 AM", "explorer.exe", "50", "RegQueryValue", "", "SUCCESS", "", "51"});
  const std::string create =
      Row({"9:00:00.5 AM", "explorer.exe", "50", "Process Create", "C:\\dl\\x.exe", "SUCCESS",
           "PID: 70, Command line: \"\"C:\\dl\\x.exe\"\" /q", "51"});
  auto start = [](const std::string& parent) {
    return Row({"9:00:01 AM", "x.exe", "70", "Process Start", "", "SUCCESS",
                "Parent PID: " + parent +
                    ", Command line: x.exe /s, Current directory: C:\\dl\\, Environment: ",
                "71"});
  };
  const std::string rest =
      Row({"9:00:01 AM", "x.exe", "70", "Thread Create", "", "SUCCESS", "Thread ID: 71", "71"});
  const std::string rows = LauncherRows("kalvo.bat", "70");
  const struct {
    const char* what;
    std::string log;
    const char *parentPid, *parentTid, *fullPath, *commandLine;
  } kCases[] = {
      {"created in the log", explorer + create + rows + start("50") + rest, "50-o1", "51-o1",
       "C:\\dl\\x.exe", "\"C:\\dl\\x.exe\" /q"},
      {"started in the log", explorer + rows + start("50") + rest, "50-o1", "", "", "x.exe /s"},
      {"started by a process the log never shows", explorer + rows + start("4") + rest, "4", "", "",
       "x.exe /s"},
      {"neither", explorer + rows + rest, "", "", "", ""},
  };
  const std::string folder = ::testing::TempDir() + "launched-" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Convert(c.log);
    const std::string holder = State().entities.Processes[Rows()[Rows().size() - 1].PID].Key;
    EXPECT_EQ(Process(holder)->m_follow, 2);
    State().DotFile = folder + "/out.dot";
    ASSERT_TRUE(WriteDetailsFile());
    ASSERT_TRUE(tolvek::OpenPreferences(State().DotFile + std::string(kDetailsSuffix)));
    std::string group = "PROCESS:" + holder;
    tolvek::PreferenceGroupHexified(group);
    EXPECT_EQ(tolvek::ReadPreferenceString("ParentPID", "?"), c.parentPid);
    EXPECT_EQ(tolvek::ReadPreferenceString("ParentTID", "?"), c.parentTid);
    EXPECT_EQ(tolvek::ReadPreferenceString("FullPath", "?"), c.fullPath);
    EXPECT_EQ(tolvek::ReadPreferenceString("CommandLine", "?"), c.commandLine);
    tolvek::ClosePreferences();
  }
  std::filesystem::remove_all(folder);
}

TEST_F(LauncherTest, BatchChildrenStartedTogetherAreBothRootsAndDumbSearchesNothing) {
  std::string log = kHeader +
                    Row({"", "", "", "", "KALVO_EXECUTES_SAMPLE_kalvo.bat", "SUCCESS", "", ""}) +
                    Row({"t", "kalvo-cpp.exe", "80", "Process Create", "", "SUCCESS",
                         "PID: 90, Command line: kalvo.bat", "1"}) +
                    Row({"t", "kalvo-cpp.exe", "90", "Process Create", "", "SUCCESS",
                         "PID: 91, Command line: a", "1"}) +
                    Row({"t", "kalvo-cpp.exe", "90", "Process Create", "", "SUCCESS",
                         "PID: 92, Command line: b", "1"}) +
                    Row({"t", "kalvo-cpp.exe", "90", "Process Create", "", "SUCCESS",
                         "PID: 93, Command line: c", "1"}) +
                    Row({"9:00:00.5 AM", "a", "91", "Process Start", "", "SUCCESS", "", "2"}) +
                    Row({"10:00:00.1 AM", "b", "92", "Process Start", "", "SUCCESS", "", "3"}) +
                    Row({"10:00:00.1 AM", "c", "93", "Process Start", "", "SUCCESS", "", "4"});
  Convert(log);
  // The later start wins as a time, although "9..." sorts after "10..." as text.
  EXPECT_EQ(CapturedOutput().find("PID 91-"), std::string::npos);
  EXPECT_NE(CapturedOutput().find("    Launcher found: PID 92-n"), std::string::npos);
  EXPECT_NE(CapturedOutput().find("    Launcher found: PID 93-n"), std::string::npos);
  Convert(log, "lumivex,dumb");
  EXPECT_NE(CapturedOutput().find("    Dumb mode!\n"), std::string::npos);
  for (const ProcessInfo& p : State().entities.Processes) EXPECT_FALSE(p.IsSampleRoot);
}

// The sample's name runs to the next "KALVO_EXECUTES_SAMPLE_", not to the next bare marker.
TEST_F(LauncherTest, SampleNameEndsAtTheNextMarkerWithItsUnderscore) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"KALVO_EXECUTES_SAMPLE_kalvo.bat", "kalvo.bat"},
      {"KALVO_EXECUTES_SAMPLE_a.exeKALVO_EXECUTES_SAMPLE_b", "a.exe"},
      {"KALVO_EXECUTES_SAMPLE_a.exeKALVO_EXECUTES_SAMPLE", "a.exeKALVO_EXECUTES_SAMPLE"},
      {"KALVO_EXECUTES_SAMPLE", ""},
  };
  for (const Case& c : cases) {
    Convert(kHeader + Row({"", "", "", "", c.path, "SUCCESS", "", ""}));
    EXPECT_EQ(State().launcher.SampleName, c.name) << c.path;
  }
}

}  // namespace
}  // namespace evtweave::testing

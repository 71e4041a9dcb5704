/*
 * Walks the parsed rows once, in log order, turning the logged process and thread ids into keys
 * and building the process, thread, file, registry key, server and connection records that the
 * later passes read. PidKey and TidKey bind a logged id to its current key. A create row makes a
 * fresh "-n" key and rebinds the id, while an id first met in any other row gets an "-o" key, so a
 * reused id splits into separate records. Every row leaves with PID, TID and m_threadNode as
 * indexes, and some Detail texts are rewritten to name keys. Thread nodes exist per (process, key)
 * pair; only some enter a process's thread map, and the first process whose map holds a key owns
 * it.
 */
#include "evtweave/entities.h"

#include <string>

#include "evtweave/capture_text.h"
#include "evtweave/console_output.h"
#include "evtweave/launcher.h"
#include "evtweave/path_names.h"
#include "tolvek/callstack.h"
#include "tolvek/regex.h"

namespace evtweave {
namespace {

// The process goes into the high 32 bits and the thread key into the low 32. The uint32_t casts
// keep kNoIndex (-1) from sign-extending: process 2 with key 5 gives 0x0000000200000005, and with
// key -1 gives 0x00000002FFFFFFFF.
uint64_t PairKey(int32_t process, int32_t threadKey) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(process)) << 32) |
         static_cast<uint32_t>(threadKey);
}

// The key is the logged id, then "-n" for a process created by a row of the log or "-o" for one
// first seen otherwise, then a counter shared by all ids of that kind. For example, the third
// created process overall, logged as 1234, becomes "1234-n3". The counters only grow, so keys
// never repeat within a run. Only a view of loggedPid is kept.
int32_t NewProcess(std::string_view loggedPid, bool created) {
  EntityState& e = State().entities;
  uint64_t number = created ? ++e.m_newProcesses : ++e.m_oldProcesses;
  ProcessInfo info;
  info.m_loggedPid = loggedPid;
  info.m_createdInLog = created;
  info.m_keyNumber = number;
  info.Key = std::string(loggedPid) + (created ? "-n" : "-o") + std::to_string(number);
  int32_t index = static_cast<int32_t>(e.Processes.size());
  e.m_processByKey.emplace(info.Key, index);
  e.Processes.push_back(std::move(info));
  return index;
}

// Uses the same scheme as NewProcess with separate thread counters. The returned index into
// m_threadKeys is the value that TidKey, ThreadInfo::Key and row.TID hold.
int32_t NewThreadKey(std::string_view loggedTid, bool created) {
  EntityState& e = State().entities;
  uint64_t number = created ? ++e.m_newThreads : ++e.m_oldThreads;
  std::string key = std::string(loggedTid) + (created ? "-n" : "-o") + std::to_string(number);
  int32_t index = static_cast<int32_t>(e.m_threadKeys.size());
  e.m_threadKeyByText.emplace(key, index);
  e.m_threadKeys.push_back(std::move(key));
  return index;
}

// The node of the thread in the process's thread map, created when missing.
int32_t ThreadInProcessNode(int32_t process, int32_t threadKey) {
  EntityState& e = State().entities;
  int32_t node = ThreadNode(process, threadKey);
  ThreadInfo& thread = e.m_threadNodes[node];
  // Only the first entry into the map appends to Threads, which keeps creation order without
  // duplicates. try_emplace leaves an earlier owner in place when another process's map already
  // held this key.
  if (!thread.m_inThreads) {
    thread.m_inThreads = true;
    e.Processes[process].Threads.push_back(node);
    e.m_threadOwner.try_emplace(threadKey, process);
  }
  return node;
}

// The reference lasts only until the next thread node is created, since m_threadNodes may
// reallocate.
ThreadInfo& ThreadInProcess(int32_t process, int32_t threadKey) {
  return State().entities.m_threadNodes[ThreadInProcessNode(process, threadKey)];
}

// Records are keyed by the lower-cased path, but Path is overwritten on every call, so it shows
// the spelling of the latest row that came through here.
FileInfo& FileRecord(std::string_view path) {
  FileInfo& file = State().entities.Files.Get(LowerCase(path));
  file.Path = path;
  return file;
}

// first keeps the earliest time and last the latest in row order: times A then B give first A and
// last B.
void Stamp(std::string_view& first, std::string_view& last, std::string_view time) {
  if (first.empty()) first = time;
  last = time;
}

// Copies into the run's arena, so views taken from temporary strings stay valid as row and record
// texts.
std::string_view Store(std::string_view text) {
  return State().csv.m_arena.Store(text);
}

std::string ProcessKeyText(int32_t index) {
  return index == kNoIndex ? "" : State().entities.Processes[index].Key;
}

// The workbench's launcher rows stand in for the start of a process the log holds. Their
// stand-in parent and command line stay for following; the details show what the log says.
// When the log created the process itself (a record not started yet), that creation tells.
void TakeLoggedCreation(ProcessInfo& info, int32_t before) {
  const EntityState& e = State().entities;
  info.m_launchedByWorkbench = true;
  // The launcher row's path and command line are dropped; they stay empty unless a logged creation
  // below or a later Process Start row fills them.
  info.FullPath = info.CommandLine = {};
  if (before == kNoIndex) return;
  const ProcessInfo& logged = e.Processes[before];
  // Only a record that the log created and that has not started yet can stand in. An "-o" record,
  // another launcher record or one already started leaves the fields to TakeLoggedStart.
  if (!logged.m_createdInLog || logged.m_launchedByWorkbench || !logged.StartTime.empty()) return;
  info.m_startLogged = true;
  info.m_loggedParentPID = ProcessKeyText(logged.ParentPID);
  info.m_loggedParentTID = logged.ParentTID == kNoIndex ? "" : e.m_threadKeys[logged.ParentTID];
  info.FullPath = logged.FullPath;
  info.CommandLine = logged.CommandLine;
}

// Else its "Process Start" row tells the parent's id (the key the log has for it at that
// row), the command line and the path; it names no parent thread.
void TakeLoggedStart(ProcessInfo& info, const ProcmonRow& row) {
  constexpr std::string_view kParent = "Parent PID: ", kCommandLine = ", Command line: ";
  constexpr std::string_view kDirectory = ", Current directory: ";
  info.m_startLogged = true;
  info.FullPath = row.FullPath;
  std::string_view detail = row.Detail;
  // The parent is the text after the label, up to the first comma. For example, "Parent PID: 88,
  // Command line: a.exe /x, Current directory: C:\" gives the parent "88" and the command line
  // "a.exe /x".
  if (detail.substr(0, kParent.size()) == kParent) {
    std::string_view parent = BeforeFirst(detail.substr(kParent.size()), ",");
    const uint32_t id = State().csv.m_strings.Find(parent);
    const auto& keys = State().entities.PidKey;
    // Find does not intern. An id text that was never interned, or one that PidKey doesn't bind,
    // is written as logged; a bound one is written as the key PidKey holds at this row.
    auto it = id == TextInterner::kNone ? keys.end() : keys.find(id);
    info.m_loggedParentPID = it == keys.end() ? std::string(parent) : ProcessKeyText(it->second);
  }
  size_t at = detail.find(kCommandLine);
  if (at != std::string_view::npos) {
    std::string_view command = detail.substr(at + kCommandLine.size());
    // Without the directory label, the command line runs to the end of the detail.
    info.CommandLine = command.substr(0, command.find(kDirectory));
  }
}

void RecordNetworkRow(ProcmonRow& row) {
  EntityState& e = State().entities;
  // The host is cut from FullPath by splitting at '>' and then at ':', with blanks trimmed.
  std::string_view host = TrimBlanks(SplitField(SplitField(row.FullPath, '>', 2), ':', 1));
  // The whole host must be the address: "10.0.0.1\\" is not the server 10.0.0.1.
  if (IsIpv4Text(host)) {
    std::string key = LowerCase(host);
    ServerInfo& server = e.Servers.Get(key);
    server.Address = server.Label = server.IPAddress = std::string(host);
    std::string_view operation = Text(row.Operation);
    // The operation's first four characters lead the key, so the same endpoints over TCP and UDP
    // are separate connections; the path is lower-cased like the server key.
    ConnectionInfo& connection =
        e.Connections.Get(std::string(operation.substr(0, 4)) + LowerCase(row.FullPath));
    // The connection keeps the server's insertion index, which stays valid as Servers grows.
    connection.Server = e.Servers.Find(key);
    connection.LocalPort = SplitField(BeforeFirst(row.FullPath, " "), ':', 2);
    connection.RemotePort = SplitField(row.FullPath, ':', 3);
  } else {
    // Peers named by host name (or IPv6) are kept out of the network rules.
    std::string marked = std::string(Text(row.Operation)) + "(IPV6)";
    // Interned from the arena copy so the text outlives marked. kOther takes the row out of every
    // pass that selects on Op::kNetwork, while its operation text still shows the mark.
    row.Operation = State().csv.m_strings.Intern(Store(marked));
    row.m_op = Op::kOther;
  }
}

void CollectRow(ProcmonRow& row) {
  EntityState& e = State().entities;
  const Options& options = State().options;
  // The resolved long form replaces the short path. The facts are recomputed because either bit
  // may differ for the new text.
  if (row.m_pathFacts & kShortNamePath) {
    row.FullPath = Store(ResolveShortPath(row.FullPath));
    row.m_pathFacts = PathFacts(row.FullPath);
  }
  std::string_view loggedPid = Text(row.m_loggedPid);
  auto pidIt = e.PidKey.find(row.m_loggedPid);
  // A logged id that no row has bound so far gets an "-o" process.
  if (pidIt == e.PidKey.end()) {
    pidIt = e.PidKey.emplace(row.m_loggedPid, NewProcess(loggedPid, false)).first;
  }
  auto tidIt = e.TidKey.find(row.m_loggedTid);
  if (tidIt == e.TidKey.end()) {
    tidIt = e.TidKey.emplace(row.m_loggedTid, NewThreadKey(Text(row.m_loggedTid), false)).first;
  }
  // References, unlike iterators, outlive the rehash that a created process or thread can
  // cause, and they follow a create that reuses the row's own logged id.
  const int32_t& pidKey = pidIt->second;
  const int32_t& tidKey = tidIt->second;
  // process is copied before the switch, so a create that rebinds the row's own logged id still
  // treats the creating process as the parent.
  int32_t process = pidKey;
  // Name follows the latest row's process name.
  e.Processes[process].Name = Text(row.ProcessName);

  bool success = IsSuccess(row);
  // Failed rows record nothing in the switch, but still get their keys and a thread node below.
  if (success) {
    switch (row.m_op) {
      case Op::kProcessCreate: {
        // The created id is the text after "PID: " up to the first comma. It is interned from the
        // arena so PidKey can be keyed by it even when no row logged it yet.
        std::string_view created = Mid(BeforeFirst(row.Detail, ","), 6);
        uint32_t createdId = State().csv.m_strings.Intern(Store(created));
        auto known = e.PidKey.find(createdId);
        // before is the record this id was bound to until now; TakeLoggedCreation may take the
        // logged creation from it.
        const int32_t before = known == e.PidKey.end() ? kNoIndex : known->second;
        int32_t child = NewProcess(Text(createdId), true);
        // Rebinding makes every later row of this logged id belong to the new "-n" record; the
        // earlier record stays in Processes under its own key.
        e.PidKey[createdId] = child;
        ProcessInfo& info = e.Processes[child];
        row.Detail = Store(
            ReplaceAll(row.Detail, "PID: " + std::string(created) + ",", "PID: " + info.Key + ","));
        info.ParentPID = process;
        info.ParentTID = tidKey;
        info.FullPath = row.FullPath;
        size_t comma = row.Detail.find(',');
        std::string_view afterComma =
            comma == std::string_view::npos ? std::string_view() : row.Detail.substr(comma + 1);
        // The command line is the text after the comma, its blank and the "Command line: " label.
        info.CommandLine = Mid(Mid(afterComma, 2), 15);
        if (IsWorkbenchLauncherRow(row)) TakeLoggedCreation(info, before);
        break;
      }
      case Op::kProcessStart: {
        ProcessInfo& info = e.Processes[process];
        info.StartTime = row.TimeOfDay;
        info.Name = Text(row.ProcessName);
        // The next successful Thread Create row of this process makes its main thread.
        info.AwaitsMainThread = true;
        if (info.m_launchedByWorkbench && !info.m_startLogged) TakeLoggedStart(info, row);
        break;
      }
      case Op::kProcessExit: {
        ProcessInfo& info = e.Processes[process];
        info.StopTime = row.TimeOfDay;
        info.StoppedByTID = tidKey;
        // The stopping process is the owner of the row's thread, which can differ from the exiting
        // process. StoppedByPID stays kNoIndex when no map holds that thread yet.
        int32_t owner = FindThreadOwner(tidKey);
        if (owner != kNoIndex) info.StoppedByPID = owner;
        break;
      }
      case Op::kThreadCreate: {
        // The id starts at the 12th character, after "Thread ID: ". The new "-n" key rebinds the
        // logged id for later rows.
        std::string_view created = Mid(row.Detail, 12);
        uint32_t createdId = State().csv.m_strings.Intern(Store(created));
        int32_t key = NewThreadKey(created, true);
        e.TidKey[createdId] = key;
        row.Detail = Store("Thread ID: " + e.m_threadKeys[key]);
        ThreadInfo& thread = ThreadInProcess(process, key);
        thread.StartTime = row.TimeOfDay;
        ProcessInfo& info = e.Processes[process];
        if (info.AwaitsMainThread) {
          info.AwaitsMainThread = false;
          thread.IsMain = true;
          thread.ParentTID = kNoIndex;
          thread.ParentPID = process;
        } else {
          thread.ParentTID = tidKey;
          thread.ParentPID = process;
          // When the creating thread is not in this process's map, its owner, if any, becomes the
          // parent process.
          if (FindThreadInProcess(process, tidKey) == kNoIndex) {
            int32_t owner = FindThreadOwner(tidKey);
            if (owner != kNoIndex) thread.ParentPID = owner;
          }
        }
        break;
      }
      case Op::kThreadExit: {
        std::string_view ending = Mid(BeforeFirst(row.Detail, ","), 12);
        // Find leaves the interner unchanged for an id text it doesn't know.
        uint32_t endingId = State().csv.m_strings.Find(ending);
        auto it = endingId == TextInterner::kNone ? e.TidKey.end() : e.TidKey.find(endingId);
        // A thread the log never named is not invented here.
        if (it == e.TidKey.end()) break;
        row.Detail = Store(ReplaceAll(row.Detail, "Thread ID: " + std::string(ending) + ",",
                                      "Thread ID: " + e.m_threadKeys[it->second] + ","));
        // The stop time goes to the thread's node in this row's process, which enters that
        // process's map if it wasn't there.
        ThreadInProcess(process, it->second).StopTime = row.TimeOfDay;
        break;
      }
      case Op::kCreateFile:
        // Only non-directory opens count. A create stamps create times; with rof, any other
        // successful open also makes a record, without times.
        if (Contains(row.Detail, "Non-Directory File")) {
          if (Contains(row.Detail, "OpenResult: Created")) {
            FileInfo& file = FileRecord(row.FullPath);
            Stamp(file.FirstCreateTime, file.LastCreateTime, row.TimeOfDay);
          } else if (options.rof) {
            FileRecord(row.FullPath);
          }
        }
        break;
      case Op::kSetDispositionInformationFile:
        // Only the exact detail "Delete: True" marks a deletion.
        if (row.Detail == "Delete: True") {
          FileInfo& file = FileRecord(row.FullPath);
          Stamp(file.FirstDeleteTime, file.LastDeleteTime, row.TimeOfDay);
        }
        break;
      case Op::kSetRenameInformationFile: {
        FileInfo& file = FileRecord(row.FullPath);
        // The rename source counts as deleted at this time. The target, taken after "FileName: "
        // or else from the detail's 10th character, gets a record and RenamedTo but no times.
        Stamp(file.FirstDeleteTime, file.LastDeleteTime, row.TimeOfDay);
        file.RenamedFrom = true;
        size_t at = row.Detail.find("FileName: ");
        std::string_view target =
            at == std::string_view::npos ? Mid(row.Detail, 10) : row.Detail.substr(at + 10);
        FileRecord(target).RenamedTo = true;
        break;
      }
      case Op::kLoadImage:
      case Op::kReadFile: {
        // Reads and image loads only stamp a record that an earlier row created, so a read before
        // the file's first create or write leaves no time.
        int32_t index = e.Files.Find(LowerCase(row.FullPath));
        if (index != kNoIndex) {
          FileInfo& file = e.Files.m_items[index];
          Stamp(file.FirstReadTime, file.LastReadTime, row.TimeOfDay);
        }
        break;
      }
      case Op::kWriteFile: {
        FileInfo& file = FileRecord(row.FullPath);
        Stamp(file.FirstWriteTime, file.LastWriteTime, row.TimeOfDay);
        break;
      }
      case Op::kRegQueryValue: {
        // Queries likewise only stamp keys that an earlier set created.
        int32_t index = e.RegistryKeys.Find(LowerCase(row.FullPath));
        if (index != kNoIndex) {
          RegistryKeyInfo& key = e.RegistryKeys.m_items[index];
          Stamp(key.FirstReadTime, key.LastReadTime, row.TimeOfDay);
        }
        break;
      }
      case Op::kRegSetValue: {
        // A set creates the key record, and Path takes the latest spelling.
        RegistryKeyInfo& key = e.RegistryKeys.Get(LowerCase(row.FullPath));
        key.Path = row.FullPath;
        Stamp(key.FirstWriteTime, key.LastWriteTime, row.TimeOfDay);
        break;
      }
      case Op::kNetwork:
        RecordNetworkRow(row);
        break;
      case Op::kOther:
        break;
    }
  }
  int32_t pid = pidKey;
  int32_t tid = tidKey;
  int32_t node = kNoIndex;
  if (success) {
    std::string_view loggedTid = Text(row.m_loggedTid);
    // A successful row puts its thread into its process's map, except for logged thread "0",
    // Thread Create rows and Process Start rows.
    if (loggedTid != "0" && row.m_op != Op::kThreadCreate && row.m_op != Op::kProcessStart) {
      node = ThreadInProcessNode(pid, tid);
      ThreadInfo& thread = e.m_threadNodes[node];
      // A thread first met this way has no known parent, so its own process stands in.
      if (thread.ParentPID == kNoIndex) thread.ParentPID = thread.m_process;
    }
  }
  // Rows name their process and thread by key from here on.
  row.PID = pid;
  row.TID = tid;
  // Rows that didn't enter the map still get a (process, key) node, created outside any map.
  row.m_threadNode = node != kNoIndex ? node : ThreadNode(pid, tid);
}

}  // namespace

int32_t FindProcessByKey(std::string_view key) {
  const auto& index = State().entities.m_processByKey;
  auto it = index.find(key);
  return it == index.end() ? kNoIndex : it->second;
}

int32_t FindThreadKey(std::string_view key) {
  const auto& index = State().entities.m_threadKeyByText;
  auto it = index.find(key);
  return it == index.end() ? kNoIndex : it->second;
}

// Returns the node of the pair, creating it outside every thread map. Node indexes never change,
// so rows and processes can keep them.
int32_t ThreadNode(int32_t process, int32_t threadKey) {
  EntityState& e = State().entities;
  auto [it, added] =
      e.m_threadNodeIndex.try_emplace(PairKey(process, threadKey), int32_t(e.m_threadNodes.size()));
  if (added) {
    ThreadInfo node;
    node.Key = threadKey;
    node.m_process = process;
    e.m_threadNodes.push_back(std::move(node));
  }
  return it->second;
}

// Only nodes held in a thread map count; a node made only by ThreadNode answers kNoIndex.
int32_t FindThreadInProcess(int32_t process, int32_t threadKey) {
  const EntityState& e = State().entities;
  auto it = e.m_threadNodeIndex.find(PairKey(process, threadKey));
  if (it == e.m_threadNodeIndex.end() || !e.m_threadNodes[it->second].m_inThreads) return kNoIndex;
  return it->second;
}

int32_t FindThreadOwner(int32_t threadKey) {
  const auto& owners = State().entities.m_threadOwner;
  auto it = owners.find(threadKey);
  return it == owners.end() ? kNoIndex : it->second;
}

namespace {

// Counts map memberships, so nodes outside every thread map are left out of the printed thread
// count.
size_t CountThreads() {
  size_t count = 0;
  for (const ProcessInfo& process : State().entities.Processes) count += process.Threads.size();
  return count;
}

}  // namespace

void CollectEntities() {
  TOLVEK_TRACE("CollectEntities");
  EntityState& e = State().entities;
  // The counters and id bindings start fresh; the record vectors themselves are emptied only by
  // ResetConverterState.
  e.m_oldProcesses = e.m_newProcesses = e.m_oldThreads = e.m_newThreads = 0;
  e.PidKey.clear();
  e.TidKey.clear();
  // The short-path index must exist before CollectRow resolves short names.
  PrepareShortPathIndex();
  // The results depend on log order, since creates rebind ids and reads only stamp records that
  // earlier rows made.
  for (ProcmonRow& row : State().csv.ProcmonRows) CollectRow(row);
  PrintProgress("    " + std::to_string(e.Processes.size()) + " processes");
  PrintProgress("    " + std::to_string(CountThreads()) + " threads");
  PrintProgress("    " + std::to_string(e.Files.size()) + " files");
  PrintProgress("    " + std::to_string(e.RegistryKeys.size()) + " registry keys");
  PrintProgress("    " + std::to_string(e.Servers.size()) + " servers");
  PrintProgress("    " + std::to_string(e.Connections.size()) + " connections");
  PrintProgress("Done.");
}

}  // namespace evtweave

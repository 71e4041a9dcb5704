#include "tolvek/trusted_files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <functional>

#include "tolvek/callstack.h"
#include "tolvek/file_write.h"
#include "tolvek/path_generic.h"

namespace tolvek {

bool OwnedAlone(const struct stat& st, PathKind kind, mode_t closedBits, Owners owners) {
  const bool kindOk = kind == PathKind::Folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
  const bool ownerOk =
      st.st_uid == detail::OwnUserId() || (owners == Owners::UserOrRoot && st.st_uid == 0);
  return kindOk && ownerOk && (st.st_mode & closedBits) == 0;
}

bool IsPrivateFolder(const std::string& path, struct stat* seen) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  if (seen) *seen = st;
  return OwnedAlone(st, PathKind::Folder, 077, Owners::UserOnly);
}

namespace {

// As many links as the system itself follows in one lookup.
constexpr int kMaxLinks = 40;

// A folder on the way: safe from others, or root's with the sticky bit, where others may add
// their own entries but move none of ours.
bool PassableFolder(const struct stat& st) {
  if (OwnedAlone(st, PathKind::Folder)) return true;
  return S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & S_ISVTX) != 0;
}

struct Step {
  std::string name;
  std::string shown;  // the path as the caller named it up to this name
  bool mayBeLink;     // up to and including the configured folder
  bool last;          // the file asked for
};

void Split(const std::string& path, size_t from, bool mayBeLink, std::deque<Step>& steps,
           std::deque<Step>::iterator at, const std::string& shownBase) {
  std::deque<Step> parts;
  for (size_t start = from; start < path.size();) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) {
      parts.push_back({path.substr(start, slash - start),
                       shownBase + path.substr(from, slash - from), mayBeLink, false});
    }
    start = slash + 1;
  }
  steps.insert(at, parts.begin(), parts.end());
}

}  // namespace

namespace {

// Where a walk stopped short of its file, and why.
struct Stop {
  std::string shown;
  bool missing = false;      // a name that cannot be looked up (as stat would fail)
  bool foreignLink = false;  // a link that the user did not choose to follow
};

bool LinkOwnerTrusted(const struct stat& st) {
  return st.st_uid == detail::OwnUserId() || st.st_uid == 0;
}

// Goes down the steps from current (which it takes over), following a link where the step
// may be one and the user or root owns it; every name reached that is no link must pass
// accept. The last step's descriptor (O_PATH), or -1 with stop filled.
int Walk(int current, std::deque<Step> steps,
         const std::function<bool(const Step&, const struct stat&)>& accept, Stop& stop) {
  auto refuse = [&](const std::string& shown, int fd) {
    if (fd >= 0) close(fd);
    close(current);
    stop.shown = shown;
    return -1;
  };
  struct stat st;
  int links = 0;
  while (!steps.empty()) {
    const Step step = steps.front();
    steps.pop_front();
    if (step.name == ".") continue;
    const int next = openat(current, step.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 || fstat(next, &st) != 0) {
      stop.missing = true;
      return refuse(step.shown, next);
    }
    if (S_ISLNK(st.st_mode)) {
      if (!step.mayBeLink || !LinkOwnerTrusted(st)) {
        stop.foreignLink = step.mayBeLink;
        return refuse(step.shown, next);
      }
      std::string target(static_cast<size_t>(PATH_MAX), '\0');
      const ssize_t n =
          ++links > kMaxLinks ? -1 : readlinkat(next, "", target.data(), target.size());
      close(next);
      if (n <= 0 || static_cast<size_t>(n) >= target.size()) {
        stop.missing = true;
        return refuse(step.shown, -1);
      }
      target.resize(static_cast<size_t>(n));
      // What the link leads to is looked up from where the link lies, or from the root.
      if (target[0] == '/') {
        close(current);
        current = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (current < 0) return refuse("/", -1);
      }
      std::string named = step.shown;
      while (named.size() > 1 && named.back() == '/') named.pop_back();
      Split(target, 0, true, steps, steps.begin(), named + " -> ");
      continue;
    }
    if (!accept(step, st)) return refuse(step.shown, next);
    close(current);
    current = next;
  }
  return current;
}

}  // namespace

int OpenCheckedPath(const std::string& folderIn, const std::string& fileIn, PathKind kind,
                    std::string& unsafe) {
  TOLVEK_TRACE("OpenCheckedPath");
  unsafe.clear();
  // Below folder by its path's parts, not merely by its text.
  const bool atBoundary = folderIn.empty() || folderIn.back() == '/' ||
                          (fileIn.size() > folderIn.size() && fileIn[folderIn.size()] == '/');
  if (fileIn.compare(0, folderIn.size(), folderIn) != 0 || fileIn.size() == folderIn.size() ||
      !atBoundary) {
    unsafe = fileIn;
    return -1;
  }
  const std::string rest = fileIn.substr(folderIn.size());
  std::string folder = folderIn;
  if (folder.empty() || folder[0] != '/') {
    const std::string here = CurrentFolder();
    if (here.empty()) {
      unsafe = fileIn;
      return -1;
    }
    folder = PathFromFolder(folder, here);
  }
  std::deque<Step> steps;
  Split(folder, 1, true, steps, steps.end(), "/");
  // The folder itself is named as the caller wrote it.
  if (!steps.empty()) steps.back().shown = folderIn;
  Split(rest, 0, false, steps, steps.end(),
        folderIn.empty() || folderIn.back() == '/' ? folderIn : folderIn + "/");
  if (steps.empty() || steps.back().mayBeLink) {
    unsafe = fileIn;
    return -1;
  }
  steps.back().last = true;

  int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat st;
  if (root < 0 || fstat(root, &st) != 0 || !PassableFolder(st)) {
    if (root >= 0) close(root);
    unsafe = "/";
    return -1;
  }
  Stop stop;
  const int fd = Walk(
      root, std::move(steps),
      [kind](const Step& step, const struct stat& at) {
        return step.last ? OwnedAlone(at, kind) : PassableFolder(at);
      },
      stop);
  unsafe = stop.shown;
  return fd;
}

CheckedOpen OpenFollowingOwnLinks(const std::string& path) {
  TOLVEK_TRACE("OpenFollowingOwnLinks");
  CheckedOpen result;
  const bool absolute = !path.empty() && path[0] == '/';
  std::deque<Step> steps;
  Split(path, 0, true, steps, steps.end(), "");
  if (steps.empty()) {
    result.missing = true;
    return result;
  }
  const int start = open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (start < 0) return result;
  Stop stop;
  // Folders on the way may be anyone's: the user chose this path, and a file swapped there
  // later is no concern of a descriptor already open.
  const int checked = Walk(
      start, std::move(steps), [](const Step&, const struct stat&) { return true; }, stop);
  result.missing = stop.missing;
  if (stop.foreignLink) result.foreignLink = stop.shown;
  if (checked < 0) return result;
  // The file reached, opened for reading: the same one, whatever its name leads to now.
  struct stat st;
  if (fstat(checked, &st) == 0 && S_ISREG(st.st_mode)) {
    result.fd = open(DescriptorPath(checked).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  }
  close(checked);
  return result;
}

std::string FirstUnsafePath(const std::string& folder, const std::string& file, PathKind kind) {
  std::string unsafe;
  const int fd = OpenCheckedPath(folder, file, kind, unsafe);
  if (fd >= 0) close(fd);
  return unsafe;
}

std::string DescriptorPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

bool SafeFromOtherUsers(const std::string& path, PathKind kind) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : trimmed.substr(0, slash + 1);
  return FirstUnsafePath(folder, trimmed, kind).empty();
}

}  // namespace tolvek

// Which paths another user could change: the owner, the write bits and links, along the whole
// way from a folder down to a file.
#include "tolvek/trusted_files.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tolvek/file_write.h"

namespace tolvek {
namespace {

namespace fs = std::filesystem;

class TrustedFiles : public ::testing::Test {
 protected:
  // root/plugins/ holds sub/tool.so; root/other/ lies beside it.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tolvek-trust-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_root = pattern + "/";
    chmod(m_root.c_str(), 0755);
    for (const char* folder : {"plugins", "plugins/sub", "other"}) {
      fs::create_directory(m_root + folder);
      chmod((m_root + folder).c_str(), 0755);
    }
    for (const char* file : {"plugins/sub/tool.so", "plugins/a.lvp", "other/evil.so"}) {
      std::ofstream(m_root + file) << "x";
      chmod((m_root + file).c_str(), 0644);
    }
  }
  void TearDown() override { fs::remove_all(m_root); }
  std::string Plugins() const { return m_root + "plugins/"; }
  std::string m_root;
};

TEST_F(TrustedFiles, TheFirstPathOthersCouldChangeIsNamed) {
  const struct {
    const char* what;
    std::function<void(const std::string& root)> change;
    std::string file;        // below the plugin folder
    std::string unsafePart;  // below root; "" when all are safe
  } kCases[] = {
      {"all safe", [](const std::string&) {}, "sub/tool.so", ""},
      {"a file the group may write",
       [](const std::string& r) { chmod((r + "plugins/sub/tool.so").c_str(), 0664); },
       "sub/tool.so", "plugins/sub/tool.so"},
      {"a folder on the way others may write",
       [](const std::string& r) { chmod((r + "plugins/sub").c_str(), 0777); }, "sub/tool.so",
       "plugins/sub"},
      {"the plugin folder itself",
       [](const std::string& r) { chmod((r + "plugins").c_str(), 0775); }, "a.lvp", "plugins/"},
      {"a way out of the plugin folder, safe", [](const std::string&) {}, "../other/evil.so", ""},
      {"a way out into a folder others may write",
       [](const std::string& r) { chmod((r + "other").c_str(), 0777); }, "../other/evil.so",
       "plugins/../other"},
      {"a link to a safe file",
       [](const std::string& r) { fs::create_symlink(r + "other/evil.so", r + "plugins/l.so"); },
       "l.so", "plugins/l.so"},
      {"a link to a safe folder",
       [](const std::string& r) { fs::create_directory_symlink(r + "other", r + "plugins/l"); },
       "l/evil.so", "plugins/l"},
      {"a folder where a file is named", [](const std::string&) {}, "sub", "plugins/sub"},
  };
  for (const auto& c : kCases) {
    TearDown();
    SetUp();
    c.change(m_root);
    const std::string expected = c.unsafePart.empty() ? "" : m_root + c.unsafePart;
    EXPECT_EQ(FirstUnsafePath(Plugins(), Plugins() + c.file), expected) << c.what;
  }
}

// A file is below the folder by its path's parts: one whose path merely begins with the
// folder's text lies beside it, however the rest would read below the folder.
TEST_F(TrustedFiles, AFileBesideTheFolderIsNotBelowIt) {
  for (const char* folder : {"plugins/sub/x", "plugins/subx"}) {
    fs::create_directory(m_root + folder);
    std::ofstream(m_root + folder + "/tool.so") << "x";
    chmod((m_root + folder + "/tool.so").c_str(), 0644);
  }
  const struct {
    std::string folder, file;
    bool below;
  } kCases[] = {
      {"plugins/sub", "plugins/subx/tool.so", false},
      {"plugins/sub", "plugins/sub/x/tool.so", true},
      {"plugins/sub/", "plugins/sub/x/tool.so", true},
  };
  for (const auto& c : kCases) {
    std::string unsafe;
    const int fd = OpenCheckedPath(m_root + c.folder, m_root + c.file, PathKind::File, unsafe);
    EXPECT_EQ(fd >= 0, c.below) << c.folder << " " << c.file;
    EXPECT_EQ(unsafe, c.below ? "" : m_root + c.file) << c.folder << " " << c.file;
    if (fd >= 0) close(fd);
  }
}

// A folder above the plugin folder that others may write lets them move the whole plugin
// folder away and put their own in its place; root's sticky folders (as /tmp) do not.
TEST_F(TrustedFiles, EveryFolderFromTheRootDownCounts) {
  const struct {
    const char* what;
    std::function<void(const std::string& root)> change;  // root without its "/"
    std::string folder;                                   // below root
    std::string unsafe;  // "" when all are safe; else the path named, "@" standing for root
  } kCases[] = {
      {"a parent others may write", [](const std::string& r) { chmod(r.c_str(), 0777); },
       "plugins/", "@"},
      {"a parent the group may write", [](const std::string& r) { chmod(r.c_str(), 0775); },
       "plugins/", "@"},
      // As root, the test's folder is root's; a user's own sticky folder is no exception.
      {"a parent with the sticky bit", [](const std::string& r) { chmod(r.c_str(), 01777); },
       "plugins/", geteuid() == 0 ? "" : "@"},
      {"a link of the user's to the plugin folder",
       [](const std::string& r) { fs::create_directory_symlink(r + "/plugins", r + "/l"); }, "l/",
       ""},
      {"a link to a plugin folder below a folder others may write",
       [](const std::string& r) {
         fs::create_directories(r + "/open/plugins/sub");
         chmod((r + "/open").c_str(), 0777);
         std::ofstream(r + "/open/plugins/sub/tool.so") << "x";
         fs::create_directory_symlink(r + "/open/plugins", r + "/l");
       },
       "l/", "@l -> @open"},
      {"a link that leads up and out through a folder others may write",
       [](const std::string& r) {
         fs::create_directories(r + "/open/plugins/sub");
         chmod((r + "/open").c_str(), 0777);
         std::ofstream(r + "/open/plugins/sub/tool.so") << "x";
         fs::create_directory_symlink("../open/plugins", r + "/other/l");
       },
       "other/l/", "@other/l -> ../open"},
  };
  for (const auto& c : kCases) {
    TearDown();
    SetUp();
    const std::string top = m_root.substr(0, m_root.size() - 1);
    c.change(top);
    std::string expected = c.unsafe;
    for (size_t at; (at = expected.find('@')) != std::string::npos;) {
      expected.replace(at, 1, at == 0 ? (c.unsafe == "@" ? top : m_root) : m_root);
    }
    const std::string folder = m_root + c.folder;
    EXPECT_EQ(FirstUnsafePath(folder, folder + "sub/tool.so"), expected) << c.what;
    std::string unsafe = "not cleared";
    const int fd = OpenCheckedPath(folder, folder + "sub/tool.so", PathKind::File, unsafe);
    EXPECT_EQ(fd >= 0, expected.empty()) << c.what;
    EXPECT_EQ(unsafe, expected) << c.what;
    if (fd >= 0) close(fd);
  }
  // The sticky bit spares only root's folders: another user's may still move our entries.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
  const std::string top = m_root.substr(0, m_root.size() - 1);
  chmod(top.c_str(), 01777);
  ASSERT_EQ(chown(top.c_str(), 65534, 65534), 0);
  EXPECT_EQ(FirstUnsafePath(Plugins(), Plugins() + "a.lvp"), top);
}

// One rule, as the callers ask it: a private folder (no group or other bit, only ours) and a
// file or folder only safe from changes (no group or other write bit, ours or root's).
TEST_F(TrustedFiles, OneOwnershipRuleWithEachCallersBits) {
  const std::string folder = Plugins() + "sub";
  const struct {
    mode_t mode;
    uid_t owner;  // 0 = root, 1 = this user, 65534 = another user
    PathKind kind;
    bool safe, privateToUs;
  } kCases[] = {
      {0700, 1, PathKind::Folder, true, true},   {0750, 1, PathKind::Folder, true, false},
      {0770, 1, PathKind::Folder, false, false}, {0755, 0, PathKind::Folder, true, false},
      {0700, 0, PathKind::Folder, true, false},  {0700, 65534, PathKind::Folder, false, false},
      {0700, 1, PathKind::File, false, false},
  };
  // The user is someone other than root, whatever runs the test.
  constexpr uid_t kUser = 4242;
  const uid_t user = geteuid() == 0 ? kUser : geteuid();
  for (const auto& c : kCases) {
    const uid_t owner = c.owner == 1 ? user : c.owner;
    if (geteuid() != 0 && owner != user) continue;  // handing over needs root
    detail::SetOwnUserIdForTest(user);
    if (geteuid() == 0) {
      ASSERT_EQ(chown(folder.c_str(), owner, owner), 0);
    }
    chmod(folder.c_str(), c.mode);
    struct stat st;
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(OwnedAlone(st, c.kind), c.safe) << std::oct << c.mode << " " << c.owner;
    EXPECT_EQ(OwnedAlone(st, c.kind, 077, Owners::UserOnly), c.privateToUs)
        << std::oct << c.mode << " " << c.owner;
    detail::SetOwnUserIdForTest(static_cast<uid_t>(-1));
  }
}

// Runs check in a child that has dropped to the user id user, as an ordinary user runs the
// programs, and hands back what it said. As root the owners below are the user's choice;
// without root the test already runs as an ordinary user.
std::string AsOrdinaryUser(uid_t user, const std::function<std::string()>& check) {
  int said[2];
  if (pipe2(said, O_CLOEXEC) != 0) return "(no pipe)";
  const pid_t child = fork();
  if (child == 0) {
    const bool dropped = geteuid() != 0 || (setgroups(0, nullptr) == 0 && setgid(user) == 0 &&
                                            setuid(user) == 0 && geteuid() == user);
    const std::string answer = dropped ? check() : "(still root)";
    ssize_t n = write(said[1], answer.data(), answer.size());
    _exit(n == static_cast<ssize_t>(answer.size()) ? 0 : 1);
  }
  close(said[1]);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = read(said[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0) answer.append(buffer, static_cast<size_t>(n));
    if (n < 0 && errno != EINTR) break;
  }
  close(said[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? answer : "(the child failed)";
}

// The rules as an ordinary user meets them, whoever runs the tests: the user's own and root's
// files, folders and links are trusted, another user's are not, a folder that others may
// write passes only when it is root's and sticky, and only a real folder of the user's alone
// keeps private files.
TEST_F(TrustedFiles, TheRulesHoldForAnOrdinaryUser) {
  const bool root = geteuid() == 0;
  constexpr uid_t kUser = 4242, kOther = 65534;
  const uid_t user = root ? kUser : geteuid();
  const auto own = [](const std::string& path, uid_t owner) {
    ASSERT_EQ(lchown(path.c_str(), owner, owner), 0) << path;
  };
  const auto link = [&](const std::string& target, const std::string& path, uid_t owner) {
    fs::create_directory_symlink(target, path);
    if (root) own(path, owner);
  };
  // The plugin folder is checked down to plugins/sub/tool.so; "other" as a private folder.
  const struct {
    const char* what;
    bool needsRoot;  // to hand something to root or another user
    std::function<void(const std::string& top)> change;
    std::string folder;  // below top, where the plugin folder is named
    std::string unsafe;  // below top: "" when all is safe, "." for top itself
    bool privateFolder;
  } kCases[] = {
      {"all the user's", false, [](const std::string&) {}, "plugins/", "", false},
      {"a file of root's", true, [&](const std::string& t) { own(t + "/plugins/sub/tool.so", 0); },
       "plugins/", "", false},
      {"a file of another user's", true,
       [&](const std::string& t) { own(t + "/plugins/sub/tool.so", kOther); }, "plugins/",
       "plugins/sub/tool.so", false},
      {"a folder on the way of root's", true,
       [&](const std::string& t) { own(t + "/plugins/sub", 0); }, "plugins/", "", false},
      {"a folder on the way of another user's", true,
       [&](const std::string& t) { own(t + "/plugins/sub", kOther); }, "plugins/", "plugins/sub",
       false},
      {"a sticky folder above of the user's", false,
       [](const std::string& t) { chmod(t.c_str(), 01777); }, "plugins/", ".", false},
      {"a sticky folder above of root's", true,
       [&](const std::string& t) {
         chmod(t.c_str(), 01777);
         own(t, 0);
       },
       "plugins/", "", false},
      {"a sticky folder above of another user's", true,
       [&](const std::string& t) {
         chmod(t.c_str(), 01777);
         own(t, kOther);
       },
       "plugins/", ".", false},
      {"a link of the user's to the plugin folder", false,
       [&](const std::string& t) { link(t + "/plugins", t + "/l", user); }, "l/", "", false},
      {"a link of root's", true, [&](const std::string& t) { link(t + "/plugins", t + "/l", 0); },
       "l/", "", false},
      {"a link of another user's", true,
       [&](const std::string& t) { link(t + "/plugins", t + "/l", kOther); }, "l/", "l/", false},
      {"a private folder of the user's", false,
       [](const std::string& t) { chmod((t + "/other").c_str(), 0700); }, "plugins/", "", true},
      {"a private folder of root's", true,
       [&](const std::string& t) {
         chmod((t + "/other").c_str(), 0700);
         own(t + "/other", 0);
       },
       "plugins/", "", false},
      {"a link of the user's to a private folder of the user's", false,
       [&](const std::string& t) {
         fs::rename(t + "/other", t + "/real");
         chmod((t + "/real").c_str(), 0700);
         link(t + "/real", t + "/other", user);
       },
       "plugins/", "", false},
  };
  for (const auto& c : kCases) {
    if (c.needsRoot && !root) continue;
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    const std::string top = m_root.substr(0, m_root.size() - 1);
    if (root) {
      for (const auto& entry : fs::recursive_directory_iterator(top)) own(entry.path(), user);
      own(top, user);
    }
    c.change(top);
    const std::string folder = m_root + c.folder;
    const std::string expected =
        c.unsafe.empty() ? "" : (c.unsafe == "." ? top : m_root + c.unsafe);
    EXPECT_EQ(AsOrdinaryUser(user,
                             [&] {
                               return FirstUnsafePath(folder, folder + "sub/tool.so") + "|" +
                                      (IsPrivateFolder(m_root + "other") ? "private" : "shared");
                             }),
              expected + "|" + (c.privateFolder ? "private" : "shared"));
  }
}

// A link on the way to the plugin folder, or to a file the user named, is followed only when
// the user or root owns it. The link lies in the system's temporary folder, root's and sticky,
// where anyone may add one; without root to hand it to another user the test takes the part
// of another user instead, so that an ordinary user's run checks the rule too.
TEST_F(TrustedFiles, ALinkOfAnotherUserIsNotFollowed) {
  const std::string temp = fs::temp_directory_path().string();
  struct stat st;
  ASSERT_EQ(lstat(temp.c_str(), &st), 0);
  if (st.st_uid != 0 || (st.st_mode & S_ISVTX) == 0) GTEST_SKIP() << temp << " is not /tmp-like";
  const std::string link = m_root.substr(0, m_root.size() - 1) + "-link";
  ASSERT_EQ(symlink((m_root + "plugins").c_str(), link.c_str()), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
  } else {
    detail::SetOwnUserIdForTest(geteuid() + 1);
  }
  const std::string unsafe = FirstUnsafePath(link + "/", link + "/sub/tool.so");
  const CheckedOpen named = OpenFollowingOwnLinks(link + "/a.lvp");
  detail::SetOwnUserIdForTest(static_cast<uid_t>(-1));
  unlink(link.c_str());
  if (named.fd >= 0) close(named.fd);
  EXPECT_EQ(unsafe, link + "/");
  EXPECT_EQ(named.foreignLink, link);
  EXPECT_LT(named.fd, 0);
}

TEST_F(TrustedFiles, OnlyTheUserOrRootMayOwnThem) {
  EXPECT_TRUE(SafeFromOtherUsers(Plugins() + "a.lvp", PathKind::File));
  EXPECT_FALSE(SafeFromOtherUsers(Plugins() + "a.lvp", PathKind::Folder));
  EXPECT_TRUE(SafeFromOtherUsers("/usr/bin", PathKind::Folder));  // root's
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand a file to another user";
  ASSERT_EQ(chown((Plugins() + "sub").c_str(), 65534, 65534), 0);
  EXPECT_EQ(FirstUnsafePath(Plugins(), Plugins() + "sub/tool.so"), Plugins() + "sub");
  ASSERT_EQ(chown((Plugins() + "a.lvp").c_str(), 65534, 65534), 0);
  EXPECT_FALSE(SafeFromOtherUsers(Plugins() + "a.lvp", PathKind::File));
}

// A file the user named may lie where others write: a link on the way is followed only when
// the user or root owns it. As root the two are one, so the same cases run again in a child
// that has become an ordinary user, beside a third user's links.
TEST_F(TrustedFiles, ANamedFileIsReachedOnlyThroughLinksOfTheUserOrRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make links of other users";
  enum Owner { kUser, kRoot, kOther };
  struct Link {
    const char* name;  // in the open folder
    std::string target;
    Owner owner;
  };
  // open/ is a third user's folder that anyone may write; data/log.csv the file named.
  const std::string open = m_root + "open/", data = m_root + "data/";
  const std::vector<Link> links = {
      {"user", data + "log.csv", kUser},
      {"root", data + "log.csv", kRoot},
      {"other", data + "log.csv", kOther},
      {"relative", "../data/log.csv", kUser},
      {"folder", data, kOther},
      {"chain", open + "other", kUser},
      {"dangling", data + "none", kUser},
  };
  const struct {
    std::string path;  // below root
    std::string outcome;
  } kCases[] = {
      {"data/log.csv", "read log"},
      {"open/user", "read log"},
      {"open/root", "read log"},
      {"open/relative", "read log"},
      {"open/other", "refused @open/other"},
      {"open/folder/log.csv", "refused @open/folder"},
      {"open/chain", "refused @open/chain -> @open/other"},
      {"open/dangling", "missing"},
      {"open/none", "missing"},
      {"data", "no file"},
  };
  auto outcome = [&](const std::string& path) {
    CheckedOpen opened = OpenFollowingOwnLinks(m_root + path);
    if (!opened.foreignLink.empty()) return "refused " + opened.foreignLink;
    if (opened.missing) return std::string("missing");
    if (opened.fd < 0) return std::string("no file");
    char buffer[16] = {};
    const ssize_t n = read(opened.fd, buffer, sizeof buffer - 1);
    close(opened.fd);
    return "read " + std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
  };
  constexpr uid_t kOrdinary = 65534, kThird = 65533;
  for (const uid_t user : {uid_t{0}, kOrdinary}) {
    SCOPED_TRACE(user == 0 ? "as root" : "as an ordinary user");
    fs::remove_all(open);
    fs::remove_all(data);
    fs::create_directories(data);
    chmod(data.c_str(), 0755);
    std::ofstream(data + "log.csv") << "log";
    chmod((data + "log.csv").c_str(), 0644);
    fs::create_directory(open);
    chmod(open.c_str(), 0777);
    for (const Link& link : links) {
      const std::string path = open + link.name;
      ASSERT_EQ(symlink(link.target.c_str(), path.c_str()), 0);
      const uid_t owner = link.owner == kUser ? user : link.owner == kRoot ? 0 : kThird;
      ASSERT_EQ(lchown(path.c_str(), owner, owner), 0);
    }
    ASSERT_EQ(chown(open.c_str(), kThird, kThird), 0);

    std::vector<std::string> seen;
    if (user == 0) {
      for (const auto& c : kCases) seen.push_back(outcome(c.path));
    } else {
      // The child answers one line per case and takes no part in the test's bookkeeping.
      const std::string lines = AsOrdinaryUser(user, [&] {
        std::string answer;
        for (const auto& c : kCases) answer += outcome(c.path) + "\n";
        return answer;
      });
      for (size_t at = 0, end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1) {
        seen.push_back(lines.substr(at, end - at));
      }
    }
    ASSERT_EQ(seen.size(), std::size(kCases));
    for (size_t i = 0; i < seen.size(); ++i) {
      std::string expected = kCases[i].outcome;
      for (size_t at; (at = expected.find('@')) != std::string::npos;) {
        expected.replace(at, 1, m_root);
      }
      EXPECT_EQ(seen[i], expected) << kCases[i].path;
    }
  }
}

}  // namespace
}  // namespace tolvek

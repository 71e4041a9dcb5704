// The bug report's files: sources opened safely, previews and the zip archive.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct archive;

namespace workbench {

// A file "exists" for the report when its size can be read; an empty one counts.
bool SourceExists(const std::string& path);

// A member's source, opened once as the window opens: its preview and its bytes in the
// archive both come from this one descriptor, whatever is put at its path meanwhile.
class Source {
 public:
  Source() = default;
  Source(int fd, bool exists, std::string refusal = "")
      : m_fd(fd), m_exists(exists), m_refusal(std::move(refusal)) {}
  ~Source();
  Source(Source&& other) noexcept;
  Source& operator=(Source&& other) noexcept;

  // -1 when it could not be opened or was refused.
  int Fd() const { return m_fd; }
  bool Exists() const { return m_exists; }
  // Why a source that is there is not packed, as its preview line says; "" when it is.
  const std::string& Refusal() const { return m_refusal; }

 private:
  int m_fd = -1;
  bool m_exists = false;
  std::string m_refusal;
};
// The user's own files (the settings folder's, the private folder's).
Source OpenOwnSource(const std::string& path, bool followLinks);
// A file the user named, which may lie where other users write: a link on the way is
// followed only when the user or root owns it.
Source OpenNamedSource(const std::string& path);
// Its preview, read from its start (FilePreview's lines); only the refusal when refused.
std::vector<std::string> SourcePreview(const Source& source, int maxLines, const std::string& note);
// Its bytes from its start; nullopt when it could not be opened or read.
std::optional<std::string> SourceBytes(const Source& source);

// The preview of text held in memory, as FilePreview does it for a file.
std::vector<std::string> TextPreview(std::string_view bytes, int maxLines, const std::string& note);

// "Linux 2_6", "Linux Future", "Other", ...
std::string SystemName();

// The archive in the report folder, written under a name of its own and renamed over
// kBugReportArchive only when complete; dropped unless kept.
class ZipArchive {
 public:
  explicit ZipArchive(const std::string& folder);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  void AddBytes(const std::string& member, std::string_view bytes);
  // A source that could not be opened is left out without a word.
  void AddFile(const std::string& member, const Source& source);
  // Completes the archive and puts it in place; false (with Error()) when anything failed.
  bool Keep();
  const std::string& Error() const { return m_error; }
  const std::string& Path() const { return m_final; }

 private:
  void Fail(const std::string& what);
  bool Header(const std::string& member, int64_t size);
  bool Data(const char* data, size_t size);

  std::string m_final, m_part, m_error;
  int m_fd = -1;
  ::archive* m_archive = nullptr;
  bool m_kept = false;
};

}  // namespace workbench

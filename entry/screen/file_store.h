// The files of netin, behind a narrow seam so that the writer's dialogue can be tested with
// files that fail on purpose: what a path names, and writing a whole file safely.
#ifndef ENTRY_SCREEN_FILE_STORE_H_
#define ENTRY_SCREEN_FILE_STORE_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace netin {

enum class PathKind { kMissing, kFile, kFolder };

// The largest data file that netin reads: far more than its 300 sections, 300 consumers, 10
// supply points and 11 pipe sizes can take in any spacing a file may have.
constexpr std::size_t kLongestDataFile = 1 << 20;

class FileStore {
 public:
  virtual ~FileStore() = default;

  // What the host path names now (a path that cannot be looked at counts as missing).
  virtual PathKind kindOf(const std::string& path) = 0;

  // Makes the bytes the whole content of the file at the host path, replacing a file that is
  // there. The bytes go to a new file of another name in the same folder, which is renamed
  // over the path only when every byte has been written and flushed. Returns an empty text,
  // or why the file could not be written (UTF-8, in Russian where the cause is a common one);
  // then the path holds what it held before and no other file is left behind.
  virtual std::string writeWhole(const std::string& path, std::string_view bytes) = 0;

  // The whole content of the file at the host path into bytes. Returns an empty text, or why
  // it could not be read (as writeWhole).
  virtual std::string readWhole(const std::string& path, std::string& bytes) = 0;

  // Removes the file at the host path; a file that is not there is no failure. Returns an
  // empty text, or why it could not be removed.
  virtual std::string remove(const std::string& path) = 0;
};

// The real files of the host that the program is built for: a PosixFileStore, or on Windows a
// Win32FileStore (file_store_win32.h).
std::unique_ptr<FileStore> hostFileStore();

// The real files of a POSIX host.
class PosixFileStore : public FileStore {
 public:
  PathKind kindOf(const std::string& path) override;
  std::string writeWhole(const std::string& path, std::string_view bytes) override;
  std::string readWhole(const std::string& path, std::string& bytes) override;
  std::string remove(const std::string& path) override;
};

// Why a file operation failed with the system's error number: a Russian text for the causes
// a user meets (no such folder, no permission, a full or read-only disk, a folder in the
// file's place, a name too long), else the system's own text.
std::string failureReason(int errorNumber);

}  // namespace netin

#endif  // ENTRY_SCREEN_FILE_STORE_H_

// The files of netin, behind a narrow seam so that the writer's dialogue can be tested with
// files that fail on purpose: what a path names, and writing a whole file safely.
#ifndef ENTRY_SCREEN_FILE_STORE_H_
#define ENTRY_SCREEN_FILE_STORE_H_

#include <string>
#include <string_view>

namespace netin {

enum class PathKind { kMissing, kFile, kFolder };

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
};

// The real files of the host.
class PosixFileStore : public FileStore {
 public:
  PathKind kindOf(const std::string& path) override;
  std::string writeWhole(const std::string& path, std::string_view bytes) override;
};

// Why a file operation failed with the system's error number: a Russian text for the causes
// a user meets (no such folder, no permission, a full or read-only disk, a folder in the
// file's place, a name too long), else the system's own text.
std::string failureReason(int errorNumber);

}  // namespace netin

#endif  // ENTRY_SCREEN_FILE_STORE_H_

// The real files of netin on Windows: host paths as UTF-8 inside the program and UTF-16 at the
// system call (drive letters, "\" and "/" as Windows takes them), written whole through a
// temporary file in the same folder as on Linux.
#ifndef ENTRY_SCREEN_FILE_STORE_WIN32_H_
#define ENTRY_SCREEN_FILE_STORE_WIN32_H_

#include <string>
#include <string_view>

#include "entry/screen/file_store.h"

namespace netin {

class Win32FileStore : public FileStore {
 public:
  PathKind kindOf(const std::string& path) override;
  // A file that is there is replaced with its attributes and access list kept (ReplaceFile).
  std::string writeWhole(const std::string& path, std::string_view bytes) override;
  std::string readWhole(const std::string& path, std::string& bytes) override;
  std::string remove(const std::string& path) override;
};

// Why a file operation failed with the system's error code (GetLastError): the same Russian
// texts as on Linux for the causes a user meets, else the system's own text.
std::string win32FailureReason(unsigned long error);

}  // namespace netin

#endif  // ENTRY_SCREEN_FILE_STORE_WIN32_H_

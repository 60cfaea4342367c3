// Files in memory for the tests of netin's saving: what a path names, and writes that fail
// on purpose.
#ifndef TESTS_ENTRY_FAKE_FILES_H_
#define TESTS_ENTRY_FAKE_FILES_H_

#include <deque>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "entry/screen/file_store.h"

namespace netin::testing {

// writeWhole fails with the queued reasons first.
class FakeFiles : public FileStore {
 public:
  PathKind kindOf(const std::string& path) override {
    if (folders.count(path) > 0) return PathKind::kFolder;
    return files.count(path) > 0 ? PathKind::kFile : PathKind::kMissing;
  }
  std::string writeWhole(const std::string& path, std::string_view bytes) override {
    ++writes;
    if (!failures.empty()) {
      const std::string reason = failures.front();
      failures.pop_front();
      return reason;
    }
    files[path] = std::string(bytes);
    return "";
  }

  std::string readWhole(const std::string& path, std::string& bytes) override {
    if (folders.count(path) > 0) return "это имя папки";
    const auto found = files.find(path);
    if (found == files.end()) return "нет такого файла";
    bytes = found->second;
    return "";
  }
  std::string remove(const std::string& path) override {
    files.erase(path);
    return "";
  }

  std::map<std::string, std::string> files;
  std::set<std::string> folders;
  std::deque<std::string> failures;
  int writes = 0;
};

}  // namespace netin::testing

#endif  // TESTS_ENTRY_FAKE_FILES_H_

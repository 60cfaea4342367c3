// In-memory stand-ins for the host: files, the swap file (with injectable failures), a
// scripted console and a printer, so that tests drive the phases without a disk or terminal.
#ifndef TESTS_CALC_FAKES_H_
#define TESTS_CALC_FAKES_H_

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

#include "calc/host/console.h"
#include "calc/host/files.h"
#include "calc/model/fatal.h"

namespace netcalc::testing {

// A stream buffer that appends to a string owned elsewhere.
class AppendBuffer : public std::streambuf {
 public:
  explicit AppendBuffer(std::string& target) : target_(target) {}

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) target_ += static_cast<char>(c);
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    target_.append(s, static_cast<std::size_t>(n));
    return n;
  }

 private:
  std::string& target_;
};

class AppendStream : public std::ostream {
 public:
  explicit AppendStream(std::string& target) : std::ostream(nullptr), buffer_(target) {
    rdbuf(&buffer_);
  }

 private:
  AppendBuffer buffer_;
};

// A results file in memory: written into a pending string that replaces the target only at
// commit; with `failure` set the commit fails with it and the target stays as it was.
class MemoryReplacementFile : public ReplacementFile {
 public:
  using Put = std::function<void(const std::string& bytes)>;
  MemoryReplacementFile(std::string name, Put put, std::error_code failure = {})
      : name_(std::move(name)), put_(std::move(put)), failure_(failure), stream_(pending_) {}
  MemoryReplacementFile(std::string name, std::string& target, std::error_code failure = {})
      : MemoryReplacementFile(
            std::move(name), [&target](const std::string& bytes) { target = bytes; }, failure) {}
  std::ostream& stream() override { return stream_; }
  const std::string& name() const override { return name_; }
  std::error_code finish() override { return failure_; }
  std::error_code commit() override {
    if (!failure_) put_(pending_);
    return failure_;
  }

 private:
  std::string name_;
  Put put_;
  std::error_code failure_;
  std::string pending_;
  AppendStream stream_;
};

// Files as a map from path to bytes. Paths in `unwritable` cannot be created, those in
// `unreadable` cannot be read, those in `folders` are folders, those in `devices` are devices,
// a replacement of one in `fullDisk` fails at its commit (no space left), and `links` maps a path
// to the file it names. Folders are the prefixes of the files and those in `folders`; a replacement
// in a folder that does not exist fails as it would on a disk.
class MemoryFileSystem : public FileSystem {
 public:
  std::map<std::string, std::string> files;
  std::map<std::string, bool> unwritable;
  std::set<std::string> unreadable;
  std::set<std::string> folders;
  std::set<std::string> fullDisk;
  std::map<std::string, std::string> links;
  std::set<std::string> devices;
  // Whether a replacement needs its folder to exist (the export's out.dat does).
  bool foldersMatter = false;

  std::optional<std::string> readFile(const std::string& path) override {
    auto it = files.find(resolve(path));
    if (it == files.end() || unreadable.count(path)) return std::nullopt;
    return it->second;
  }
  // Devices and folders are not regular; a file in `unreadable` fails with no permission.
  RegularRead readRegularFile(const std::string& path, std::size_t maxBytes, std::string& bytes,
                              std::error_code& error) override {
    error.clear();
    bytes.clear();
    if (folders.count(path) || devices.count(resolve(path))) {
      error = std::make_error_code(folders.count(path) ? std::errc::is_a_directory
                                                       : std::errc::invalid_argument);
      return RegularRead::kNotRegular;
    }
    const auto it = files.find(resolve(path));
    if (it == files.end()) return RegularRead::kMissing;
    if (unreadable.count(path)) {
      error = std::make_error_code(std::errc::permission_denied);
      return RegularRead::kCannotRead;
    }
    if (it->second.size() > maxBytes) return RegularRead::kTooLarge;
    bytes = it->second;
    return RegularRead::kRead;
  }
  std::unique_ptr<std::ostream> createFile(const std::string& path) override {
    if (unwritable.count(path)) return nullptr;
    std::string& target = files[path];
    target.clear();
    return std::make_unique<AppendStream>(target);
  }
  void removeFile(const std::string& path) override { files.erase(path); }
  std::error_code checkReadable(const std::string& path) override {
    if (folders.count(path)) return std::make_error_code(std::errc::is_a_directory);
    if (!files.count(resolve(path)))
      return std::make_error_code(std::errc::no_such_file_or_directory);
    if (unreadable.count(path)) return std::make_error_code(std::errc::permission_denied);
    return {};
  }
  bool isDevice(const std::string& path) override { return devices.count(resolve(path)) > 0; }
  bool sameFile(const std::string& a, const std::string& b) override {
    return files.count(resolve(a)) && resolve(a) == resolve(b);
  }
  // Names are resolved through `links` alone; "./" in front is the same folder.
  std::string resolvedName(const std::string& path) override {
    std::string name = resolve(path);
    while (name.starts_with("./")) name.erase(0, 2);
    return name;
  }
  std::unique_ptr<ReplacementFile> replaceFile(const std::string& path,
                                               std::error_code& error) override {
    error.clear();
    if (folders.count(path)) {
      error = std::make_error_code(std::errc::is_a_directory);
    } else if (unwritable.count(path)) {
      error = std::make_error_code(std::errc::permission_denied);
    } else if (foldersMatter && !folderExists(path)) {
      error = std::make_error_code(std::errc::no_such_file_or_directory);
    }
    if (error) return nullptr;
    std::error_code failure;
    if (fullDisk.count(path)) failure = std::make_error_code(std::errc::no_space_on_device);
    const std::string target = resolve(path);
    return std::make_unique<MemoryReplacementFile>(
        path, [this, target](const std::string& bytes) { files[target] = bytes; }, failure);
  }
  std::error_code renameFile(const std::string& from, const std::string& to) override {
    auto it = files.find(from);
    if (it == files.end()) return std::make_error_code(std::errc::no_such_file_or_directory);
    files[to] = it->second;
    files.erase(from);
    return {};
  }

 private:
  std::string resolve(const std::string& path) const {
    auto it = links.find(path);
    return it == links.end() ? path : it->second;
  }
  bool folderExists(const std::string& path) const {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return true;
    const std::string folder = path.substr(0, slash);
    if (folders.count(folder)) return true;
    for (const auto& [name, bytes] : files) {
      if (name.starts_with(folder + "/")) return true;
    }
    return false;
  }
};

// The swap file in memory. The bytes survive closing, as a file on disk would.
class MemorySwapHost : public SwapFileHost {
 public:
  std::string bytes;
  std::string path = "/tmp/netcalc-test/netcalc.$$$";
  bool failOpen = false;
  int opens = 0;
  bool removed = false;
  // Makes the n-th transfer (counted from 1 over the host's life) move one byte short.
  int shortTransferAt = 0;
  int transfers = 0;

  std::unique_ptr<BlockFile> openSwapFile() override;
  std::string swapPath() const override { return path; }
  void removeSwapFile() override {
    bytes.clear();
    removed = true;
  }
};

class MemoryBlockFile : public BlockFile {
 public:
  explicit MemoryBlockFile(MemorySwapHost& host) : host_(host) {}
  void seek(uint32_t offset) override { position_ = offset; }
  std::size_t read(void* buffer, std::size_t size) override {
    std::size_t available = position_ < host_.bytes.size() ? host_.bytes.size() - position_ : 0;
    std::size_t n = std::min(size, available);
    if (++host_.transfers == host_.shortTransferAt && n > 0) --n;
    std::memcpy(buffer, host_.bytes.data() + position_, n);
    position_ += n;
    return n;
  }
  std::size_t write(const void* buffer, std::size_t size) override {
    std::size_t n = size;
    if (++host_.transfers == host_.shortTransferAt) --n;
    if (host_.bytes.size() < position_ + n) host_.bytes.resize(position_ + n, '\0');
    std::memcpy(host_.bytes.data() + position_, buffer, n);
    position_ += n;
    return n;
  }

 private:
  MemorySwapHost& host_;
  std::size_t position_ = 0;
};

inline std::unique_ptr<BlockFile> MemorySwapHost::openSwapFile() {
  if (failOpen) return nullptr;
  ++opens;
  bytes.clear();
  return std::make_unique<MemoryBlockFile>(*this);
}

// A console that records what is written and answers from a script.
class ScriptedConsole : public Console {
 public:
  std::string output;
  std::deque<std::string> lines;
  std::string keys;  // CP866 bytes, one per key

  void write(std::string_view utf8) override { output.append(utf8); }
  bool readLine(std::string& line) override {
    if (lines.empty()) return false;
    line = lines.front();
    lines.pop_front();
    return true;
  }
  int readKey() override {
    if (keys.empty()) return 27;
    unsigned char key = static_cast<unsigned char>(keys.front());
    keys.erase(0, 1);
    return key;
  }
};

// A printer whose pages land in a string; `available` false makes it fail to open.
class MemoryPrinter : public Printer {
 public:
  std::string received;
  bool available = true;
  std::ostream* open(std::error_code& error) override {
    error.clear();
    if (!available) {
      error = std::make_error_code(std::errc::no_such_file_or_directory);
      return nullptr;
    }
    stream_ = std::make_unique<AppendStream>(received);
    return stream_.get();
  }
  std::string name() const override { return "/dev/lp0"; }

 private:
  std::unique_ptr<AppendStream> stream_;
};

// Runs body, which must end the run; checks the status and the exact message with its
// detail.
inline void expectFatal(const std::function<void()>& body, int status, const std::string& message) {
  try {
    body();
    ADD_FAILURE() << "expected the run to end with: " << message;
  } catch (const FatalError& e) {
    EXPECT_EQ(e.status(), status);
    EXPECT_EQ(e.message() + e.detail(), message);
  }
}

}  // namespace netcalc::testing

#endif  // TESTS_CALC_FAKES_H_

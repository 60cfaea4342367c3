// Host stand-ins for the benchmarks: the swap file, the files and the console in memory,
// so that a benchmark times the calculation and not the disk or the terminal.
#ifndef BENCH_MEMORY_HOST_H_
#define BENCH_MEMORY_HOST_H_

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "calc/host/console.h"
#include "calc/host/files.h"

namespace netcalc::bench {

class MemorySwapHost : public SwapFileHost {
 public:
  std::string bytes;

  std::unique_ptr<BlockFile> openSwapFile() override;
  std::string swapPath() const override { return "/tmp/netcalc-bench/netcalc.$$$"; }
  void removeSwapFile() override { bytes.clear(); }
};

class MemoryBlockFile : public BlockFile {
 public:
  explicit MemoryBlockFile(std::string& bytes) : bytes_(bytes) {}
  void seek(uint32_t offset) override { position_ = offset; }
  std::size_t read(void* buffer, std::size_t size) override {
    std::size_t n = position_ < bytes_.size() ? std::min(size, bytes_.size() - position_) : 0;
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
  }
  std::size_t write(const void* buffer, std::size_t size) override {
    if (bytes_.size() < position_ + size) bytes_.resize(position_ + size, '\0');
    std::memcpy(bytes_.data() + position_, buffer, size);
    position_ += size;
    return size;
  }

 private:
  std::string& bytes_;
  std::size_t position_ = 0;
};

inline std::unique_ptr<BlockFile> MemorySwapHost::openSwapFile() {
  bytes.clear();
  return std::make_unique<MemoryBlockFile>(bytes);
}

// Files as a map from path to bytes; a created file is complete when its stream goes.
class MemoryFileSystem : public FileSystem {
 public:
  std::map<std::string, std::string> files;

  std::optional<std::string> readFile(const std::string& path) override {
    auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
  std::unique_ptr<std::ostream> createFile(const std::string& path) override {
    return std::make_unique<FileStream>(files[path]);
  }
  void removeFile(const std::string& path) override { files.erase(path); }
  std::error_code checkReadable(const std::string& path) override {
    return files.count(path) ? std::error_code()
                             : std::make_error_code(std::errc::no_such_file_or_directory);
  }
  bool isDevice(const std::string&) override { return false; }
  std::string resolvedName(const std::string& path) override { return path; }
  bool sameFile(const std::string& a, const std::string& b) override {
    return a == b && files.count(a);
  }
  std::unique_ptr<ReplacementFile> replaceFile(const std::string& path,
                                               std::error_code& error) override {
    error.clear();
    return std::make_unique<StringFile>(path, files[path]);
  }
  std::error_code renameFile(const std::string& from, const std::string& to) override {
    files[to] = files[from];
    files.erase(from);
    return {};
  }

  // A replacement that lands in its string at commit.
  class StringFile : public ReplacementFile {
   public:
    StringFile(std::string name, std::string& target) : name_(std::move(name)), target_(target) {}
    std::ostream& stream() override { return stream_; }
    const std::string& name() const override { return name_; }
    std::error_code finish() override { return {}; }
    std::error_code commit() override {
      target_ = stream_.str();
      return {};
    }

   private:
    std::string name_;
    std::string& target_;
    std::ostringstream stream_;
  };

 private:
  class FileStream : public std::ostringstream {
   public:
    explicit FileStream(std::string& target) : target_(target) {}
    ~FileStream() override { target_ = str(); }

   private:
    std::string& target_;
  };
};

// Counts the refinement passes from their progress lines; keeps nothing else.
class CountingConsole : public Console {
 public:
  int passes = 0;

  void write(std::string_view utf8) override {
    if (utf8.rfind("\rУточнение диаметров", 0) == 0) ++passes;
  }
  bool readLine(std::string&) override { return false; }
  int readKey() override { return 27; }
};

// A printer that is never there; the benchmarks write their reports to memory.
class NullPrinter : public Printer {
 public:
  std::ostream* open(std::error_code& error) override {
    error = std::make_error_code(std::errc::no_such_device);
    return nullptr;
  }
  std::string name() const override { return "/dev/null"; }
};

}  // namespace netcalc::bench

#endif  // BENCH_MEMORY_HOST_H_

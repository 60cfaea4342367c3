#define _CRT_RAND_S  // rand_s, the system's random numbers
#include "calc/host/files_win32.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

#include "calc/host/process.h"
#include "calc/host/wide_text.h"

namespace netcalc {
namespace {

constexpr char kSwapFileName[] = "netcalc.$$$";
constexpr char kFolderPattern[] = "netcalc-XXXXXX";
constexpr int kFolderAttempts = 100;
// The longest name of one file that Windows takes, counted here in UTF-8 bytes.
constexpr std::size_t kLongestName = 255;

std::wstring wide(const std::string& utf8) {
  const std::u16string text = utf8ToUtf16(utf8);
  return std::wstring(text.begin(), text.end());
}

std::string narrow(const std::wstring& text) {
  return utf16ToUtf8(std::u16string(text.begin(), text.end()));
}

// The open swap file: positioned transfers on a file handle.
class Win32BlockFile : public BlockFile {
 public:
  explicit Win32BlockFile(HANDLE file) : file_(file) {}
  ~Win32BlockFile() override { CloseHandle(file_); }
  Win32BlockFile(const Win32BlockFile&) = delete;
  Win32BlockFile& operator=(const Win32BlockFile&) = delete;

  void seek(uint32_t offset) override { offset_ = offset; }

  std::size_t read(void* buffer, std::size_t size) override {
    return transfer(size, [&](std::size_t done, DWORD chunk, OVERLAPPED& at, DWORD& moved) {
      return ReadFile(file_, static_cast<char*>(buffer) + done, chunk, &moved, &at);
    });
  }
  std::size_t write(const void* buffer, std::size_t size) override {
    return transfer(size, [&](std::size_t done, DWORD chunk, OVERLAPPED& at, DWORD& moved) {
      return WriteFile(file_, static_cast<const char*>(buffer) + done, chunk, &moved, &at);
    });
  }

 private:
  // Repeats a partial transfer until the whole size has moved, the file ends or it fails;
  // the number of bytes moved, after which the position lies past them.
  template <typename Step>
  std::size_t transfer(std::size_t size, Step step) {
    std::size_t done = 0;
    while (done < size) {
      const uint64_t at = offset_ + done;
      OVERLAPPED position{};
      position.Offset = static_cast<DWORD>(at);
      position.OffsetHigh = static_cast<DWORD>(at >> 32);
      const std::size_t left = size - done;
      const DWORD chunk = static_cast<DWORD>(left < (1u << 30) ? left : (1u << 30));
      DWORD moved = 0;
      if (!step(done, chunk, position, moved) || moved == 0) break;
      done += moved;
    }
    offset_ += done;
    return done;
  }

  HANDLE file_;
  uint64_t offset_ = 0;
};

// A security descriptor whose access list admits the current user alone (and what is made
// inside the folder inherits it): the folder's counterpart of mode 0700.
class PrivateAccess {
 public:
  PrivateAccess() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user_.resize(size);
    const bool haveUser =
        size > 0 && GetTokenInformation(token, TokenUser, user_.data(), size, &size);
    CloseHandle(token);
    if (!haveUser) return;
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
    const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid);
    acl_.resize(aclSize);
    auto* acl = reinterpret_cast<ACL*>(acl_.data());
    ready_ = InitializeAcl(acl, aclSize, ACL_REVISION) &&
             AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                                   FILE_ALL_ACCESS, sid) &&
             InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
             SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) &&
             SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
  }
  // Null when the descriptor cannot be made: the folder is then not made either.
  SECURITY_ATTRIBUTES* attributes() { return ready_ ? &attributes_ : nullptr; }

 private:
  std::vector<unsigned char> user_;  // TOKEN_USER and the SID it points into
  std::vector<unsigned char> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
  bool ready_ = false;
};

// "netcalc-" and six random letters and digits.
std::string randomFolderName() {
  static constexpr char kCharacters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = "netcalc-";
  for (int k = 0; k < 6; ++k) {
    unsigned int value = 0;
    if (rand_s(&value) != 0) return "";
    name += kCharacters[value % (sizeof kCharacters - 1)];
  }
  return name;
}

// Writes all of size bytes; 0 or the error code of the write that failed.
DWORD writeAll(HANDLE file, const char* bytes, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes, chunk, &written, nullptr)) return GetLastError();
    if (written == 0) return ERROR_WRITE_FAULT;
    bytes += written;
    size -= written;
  }
  return 0;
}

// A handle for asking about a file or folder without reading or writing it.
HANDLE openForQuery(const std::string& path) {
  return CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Where a path's folder part ends: after its last "\", "/" or drive colon.
std::size_t lastPartStart(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\:");
  return cut == std::string::npos ? 0 : cut + 1;
}

// Whether the last part of path holds a colon that is not a drive's ("out.dat\D:net.dat", the
// export of the drive-relative data file D:net.dat): such a name writes a stream of the file
// "D", which no listing shows.
bool namesStream(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t colon = path.find(':', slash == std::string::npos ? 0 : slash + 1);
  return colon != std::string::npos && !(colon == 1 && slash == std::string::npos);
}

// A replacement being written: the temporary file, put in place by commit(). For a device
// there is no temporary file and commit() closes the device.
class Win32ReplacementFile : public ReplacementFile {
 public:
  // handle: the temporary path's registration (registerTemporaryPath), -1 for a device.
  Win32ReplacementFile(HANDLE file, std::string name, std::string temporary, bool replaces,
                       int handle)
      : stream_(file),
        name_(std::move(name)),
        temporary_(std::move(temporary)),
        replaces_(replaces),
        handle_(handle) {}
  ~Win32ReplacementFile() override {
    if (committed_) return;
    if (!finished_) stream_.close();
    if (!temporary_.empty()) DeleteFileW(wide(temporary_).c_str());
    unregisterTemporaryPath(handle_);
  }
  Win32ReplacementFile(const Win32ReplacementFile&) = delete;
  Win32ReplacementFile& operator=(const Win32ReplacementFile&) = delete;

  std::ostream& stream() override { return stream_; }
  const std::string& name() const override { return name_; }

  std::error_code finish() override {
    if (finished_) return finishError_;
    finished_ = true;
    std::error_code error = stream_.error();
    // On the disk before it takes the name, so that a crash leaves the old file or the new.
    if (!error && !temporary_.empty() && !FlushFileBuffers(static_cast<HANDLE>(stream_.handle()))) {
      error = win32ErrorCode(GetLastError());
    }
    const std::error_code closed = stream_.close();
    if (!error) error = closed;
    if (error && !temporary_.empty()) DeleteFileW(wide(temporary_).c_str());
    finishError_ = error;
    return error;
  }

  std::error_code commit() override {
    std::error_code error = finish();
    if (!error && !temporary_.empty()) {
      const std::wstring target = wide(name_), temporary = wide(temporary_);
      bool placed = replaces_ && ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                                              REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
      // No file to replace (any more): the new one takes the name.
      if (!placed) {
        placed = MoveFileExW(temporary.c_str(), target.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
      }
      if (!placed) {
        error = win32ErrorCode(GetLastError());
        DeleteFileW(temporary.c_str());
      }
    }
    unregisterTemporaryPath(handle_);
    committed_ = true;
    return error;
  }

 private:
  HandleStream stream_;
  std::string name_;
  std::string temporary_;  // empty for a device
  bool replaces_;          // a file was there
  int handle_;             // of the temporary file, removed if an interrupt ends the run
  bool finished_ = false;
  std::error_code finishError_;
  bool committed_ = false;
};

}  // namespace

std::error_code win32ErrorCode(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return std::make_error_code(std::errc::permission_denied);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return std::make_error_code(std::errc::no_space_on_device);
    case ERROR_WRITE_PROTECT:
      return std::make_error_code(std::errc::read_only_file_system);
    case ERROR_FILENAME_EXCED_RANGE:
      return std::make_error_code(std::errc::filename_too_long);
    case ERROR_DIRECTORY:
      return std::make_error_code(std::errc::is_a_directory);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return std::make_error_code(std::errc::file_exists);
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      return std::make_error_code(std::errc::invalid_argument);
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_CRC:
      return std::make_error_code(std::errc::io_error);
    default:
      return std::error_code(static_cast<int>(error), std::system_category());
  }
}

class HandleStream::Buffer : public std::streambuf {
 public:
  explicit Buffer(HANDLE handle) : handle_(handle) {}
  HANDLE handle_;
  std::error_code error_;

 protected:
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (error_ || handle_ == INVALID_HANDLE_VALUE) return 0;
    if (const DWORD failure = writeAll(handle_, s, static_cast<std::size_t>(n)); failure != 0) {
      error_ = win32ErrorCode(failure);
      return 0;
    }
    return n;
  }
};

HandleStream::HandleStream(void* handle)
    : std::ostream(nullptr), buffer_(std::make_unique<Buffer>(static_cast<HANDLE>(handle))) {
  rdbuf(buffer_.get());
}

HandleStream::~HandleStream() { close(); }

std::error_code HandleStream::close() {
  if (buffer_->handle_ != INVALID_HANDLE_VALUE) {
    if (!CloseHandle(buffer_->handle_) && !buffer_->error_) {
      buffer_->error_ = win32ErrorCode(GetLastError());
    }
    buffer_->handle_ = INVALID_HANDLE_VALUE;
  }
  return buffer_->error_;
}

std::error_code HandleStream::error() const { return buffer_->error_; }
void* HandleStream::handle() const { return buffer_->handle_; }

namespace {

HANDLE openForReading(const std::string& path) {
  return CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Reads the open file into bytes, at most `most` bytes, and closes it. The buffer starts at
// the size the file gives (one byte more, to see its end) and grows by doubling. False on a
// read error.
bool readOpenFile(HANDLE file, std::size_t most, std::string& bytes) {
  LARGE_INTEGER size{};
  const std::size_t expected =
      GetFileSizeEx(file, &size) ? static_cast<std::size_t>(size.QuadPart) : 0;
  bytes.assign(std::min(expected + 1, most), '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      if (bytes.size() == most) break;
      bytes.resize(std::min(2 * bytes.size() + 4096, most), '\0');
    }
    const std::size_t room = bytes.size() - filled;
    DWORD got = 0;
    if (!ReadFile(file, bytes.data() + filled,
                  static_cast<DWORD>(room < (1u << 30) ? room : (1u << 30)), &got, nullptr)) {
      CloseHandle(file);
      bytes.clear();
      return false;
    }
    if (got == 0) break;
    filled += got;
  }
  CloseHandle(file);
  bytes.resize(filled);
  return true;
}

}  // namespace

std::optional<std::string> Win32FileSystem::readFile(const std::string& path) {
  HANDLE file = openForReading(path);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  if (!readOpenFile(file, std::numeric_limits<std::size_t>::max() / 2, bytes)) return std::nullopt;
  return bytes;
}

// Whatever the size says (a device, a pipe, a file that grows), at most one byte more than
// the limit is read.
FileSystem::ReadStatus Win32FileSystem::readFileUpTo(const std::string& path, std::size_t maxBytes,
                                                     std::string& bytes) {
  HANDLE file = openForReading(path);
  if (file == INVALID_HANDLE_VALUE) return ReadStatus::kCannotRead;
  LARGE_INTEGER size{};
  if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) &&
      static_cast<unsigned long long>(size.QuadPart) > maxBytes) {
    CloseHandle(file);
    return ReadStatus::kTooLarge;
  }
  if (!readOpenFile(file, maxBytes + 1, bytes)) return ReadStatus::kCannotRead;
  if (bytes.size() > maxBytes) {
    bytes.clear();
    return ReadStatus::kTooLarge;
  }
  return ReadStatus::kRead;
}

// A named pipe does not hold CreateFile (no instance free is ERROR_PIPE_BUSY), so the
// type is asked of the open handle before anything is read.
FileSystem::RegularRead Win32FileSystem::readRegularFile(const std::string& path,
                                                         std::size_t maxBytes, std::string& bytes,
                                                         std::error_code& error) {
  error.clear();
  bytes.clear();
  const DWORD attributes = GetFileAttributesW(wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD failure = GetLastError();
    if (failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND) {
      error = win32ErrorCode(failure);
      return RegularRead::kMissing;
    }
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = std::make_error_code(std::errc::is_a_directory);
    return RegularRead::kNotRegular;
  }
  HANDLE file = openForReading(path);
  if (file == INVALID_HANDLE_VALUE) {
    error = win32ErrorCode(GetLastError());
    return RegularRead::kCannotRead;
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    error = std::make_error_code(std::errc::invalid_argument);
    return RegularRead::kNotRegular;
  }
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file, &size) && static_cast<unsigned long long>(size.QuadPart) > maxBytes) {
    CloseHandle(file);
    return RegularRead::kTooLarge;
  }
  if (!readOpenFile(file, maxBytes + 1, bytes)) {
    error = std::make_error_code(std::errc::io_error);
    return RegularRead::kCannotRead;
  }
  if (bytes.size() > maxBytes) {
    bytes.clear();
    return RegularRead::kTooLarge;
  }
  return RegularRead::kRead;
}

// Open for deletion too, so that an interrupt can remove the file (the print spool) while it
// is being written.
std::unique_ptr<std::ostream> Win32FileSystem::createFile(const std::string& path) {
  HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<HandleStream>(file);
}

void Win32FileSystem::removeFile(const std::string& path) { DeleteFileW(wide(path).c_str()); }

std::error_code Win32FileSystem::checkReadable(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(wide(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::make_error_code(std::errc::is_a_directory);
  }
  HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return win32ErrorCode(GetLastError());
  std::error_code error;
  if (GetFileType(file) != FILE_TYPE_DISK)
    error = std::make_error_code(std::errc::invalid_argument);
  CloseHandle(file);
  return error;
}

bool Win32FileSystem::isDevice(const std::string& path) {
  HANDLE file = openForQuery(path);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(file);
  CloseHandle(file);
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

bool Win32FileSystem::sameFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION first{}, second{};
  const auto describe = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE file = openForQuery(path);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known =
        GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    return known;
  };
  return describe(a, first) && describe(b, second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

// The full path by the system's own rules ("." and ".." and the current folder of the
// drive), in lower case, as Windows compares names.
std::string Win32FileSystem::resolvedName(const std::string& path) {
  const std::wstring name = wide(path);
  const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return path;
  full.resize(length);
  CharLowerBuffW(full.data(), static_cast<DWORD>(full.size()));
  return narrow(full);
}

std::unique_ptr<ReplacementFile> Win32FileSystem::replaceFile(const std::string& path,
                                                              std::error_code& error) {
  error.clear();
  const DWORD attributes = GetFileAttributesW(wide(path).c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = std::make_error_code(std::errc::is_a_directory);
    return nullptr;
  }
  if (isDevice(path)) {
    HANDLE device =
        CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (device == INVALID_HANDLE_VALUE) {
      error = win32ErrorCode(GetLastError());
      return nullptr;
    }
    return std::make_unique<Win32ReplacementFile>(device, path, "", false, -1);
  }
  if (namesStream(path)) {
    error = std::make_error_code(std::errc::invalid_argument);
    return nullptr;
  }
  // A file that may not be written is not replaced behind its owner's back.
  if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    error = std::make_error_code(std::errc::permission_denied);
    return nullptr;
  }
  if (exists) {
    HANDLE old = CreateFileW(wide(path).c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (old == INVALID_HANDLE_VALUE) {
      error = win32ErrorCode(GetLastError());
      return nullptr;
    }
    CloseHandle(old);
  }
  const std::size_t cut = lastPartStart(path);
  for (int attempt = 0;; ++attempt) {
    // A name holds at most 255 UTF-16 units, never more than its UTF-8 bytes.
    std::string temporary =
        path.substr(0, cut) +
        temporaryNameFor(path.substr(cut), GetCurrentProcessId(), attempt, kLongestName);
    // An interrupt removes the half-written file: the path is known to the handler before
    // the file exists.
    const int handle = registerTemporaryPath(temporary, TemporaryKind::kFile);
    HANDLE file = CreateFileW(wide(temporary).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      return std::make_unique<Win32ReplacementFile>(file, path, std::move(temporary), exists,
                                                    handle);
    }
    const DWORD failure = GetLastError();
    unregisterTemporaryPath(handle);
    if ((failure != ERROR_FILE_EXISTS && failure != ERROR_ALREADY_EXISTS) || attempt >= 100) {
      error = win32ErrorCode(failure);
      return nullptr;
    }
  }
}

std::error_code Win32FileSystem::renameFile(const std::string& from, const std::string& to) {
  if (!MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return win32ErrorCode(GetLastError());
  }
  return {};
}

std::string win32DriveDirectory(char drive, const std::string& temporaryFolder) {
  if (drive == 'C' || drive == 'c') {
    std::string folder = temporaryFolder;
    if (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    return folder;
  }
  if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 'a' + 'A');
  if (drive < 'A' || drive > 'Z') return "";
  return std::string(1, drive) + ":";
}

Win32SwapFileHost::Win32SwapFileHost(std::string directory, std::string dosName)
    : directory_(std::move(directory)), dosName_(std::move(dosName)) {}

std::unique_ptr<Win32SwapFileHost> Win32SwapFileHost::forDrive(char drive) {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  const std::string temporary =
      length > 0 && length <= MAX_PATH ? narrow(std::wstring(buffer, length)) : "";
  return std::make_unique<Win32SwapFileHost>(win32DriveDirectory(drive, temporary),
                                             std::string(1, drive) + ":\\netcalc.$$$");
}

Win32SwapFileHost::~Win32SwapFileHost() = default;

std::string Win32SwapFileHost::swapPath() const {
  if (directory_.empty()) return dosName_;
  const std::string folder = folder_.empty() ? directory_ + "\\" + kFolderPattern : folder_;
  return folder + "\\" + kSwapFileName;
}

std::unique_ptr<BlockFile> Win32SwapFileHost::openSwapFile() {
  if (directory_.empty()) return nullptr;
  if (folder_.empty()) {
    PrivateAccess access;
    if (access.attributes() == nullptr) return nullptr;
    for (int attempt = 0; attempt < kFolderAttempts && folder_.empty(); ++attempt) {
      const std::string name = randomFolderName();
      if (name.empty()) return nullptr;
      const std::string folder = directory_ + "\\" + name;
      if (CreateDirectoryW(wide(folder).c_str(), access.attributes())) {
        folder_ = folder;
        // An interrupt that ends the run removes the file, then the folder.
        folderHandle_ = registerTemporaryPath(folder_, TemporaryKind::kFolder);
        fileHandle_ = registerTemporaryPath(swapPath(), TemporaryKind::kFile);
      } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
        return nullptr;
      }
    }
    if (folder_.empty()) return nullptr;
  }
  HANDLE file =
      CreateFileW(wide(swapPath()).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE,
                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<Win32BlockFile>(file);
}

void Win32SwapFileHost::removeSwapFile() {
  if (folder_.empty()) return;
  DeleteFileW(wide(swapPath()).c_str());
  RemoveDirectoryW(wide(folder_).c_str());
  unregisterTemporaryPath(fileHandle_);
  unregisterTemporaryPath(folderHandle_);
  fileHandle_ = folderHandle_ = -1;
  folder_.clear();
}

std::ostream* Win32Printer::open(std::error_code& error) {
  error.clear();
  if (stream_) return stream_.get();
  // Only a path the user named is created; the default device must be there.
  HANDLE printer =
      CreateFileW(wide(path_).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                  mayCreate_ ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (printer == INVALID_HANDLE_VALUE) {
    error = win32ErrorCode(GetLastError());
    return nullptr;
  }
  stream_ = std::make_unique<HandleStream>(printer);
  return stream_.get();
}

}  // namespace netcalc

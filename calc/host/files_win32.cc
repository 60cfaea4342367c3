#define _CRT_RAND_S  // rand_s, the system's random numbers
#include "calc/host/files_win32.h"

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "calc/host/wide_text.h"

namespace netcalc {
namespace {

constexpr char kSwapFileName[] = "netcalc.$$$";
constexpr char kFolderPattern[] = "netcalc-XXXXXX";
constexpr int kFolderAttempts = 100;

std::wstring wide(const std::string& utf8) {
  const std::u16string text = utf8ToUtf16(utf8);
  return std::wstring(text.begin(), text.end());
}

std::string narrow(const std::wstring& text) {
  return utf16ToUtf8(std::u16string(text.begin(), text.end()));
}

std::filesystem::path hostPath(const std::string& utf8) {
  return std::filesystem::path(wide(utf8));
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

}  // namespace

std::optional<std::string> Win32FileSystem::readFile(const std::string& path) {
  HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  LARGE_INTEGER size{};
  const std::size_t expected =
      GetFileSizeEx(file, &size) ? static_cast<std::size_t>(size.QuadPart) : 0;
  bytes.resize(expected + 1);
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(2 * bytes.size() + 4096);
    const std::size_t room = bytes.size() - filled;
    DWORD got = 0;
    if (!ReadFile(file, bytes.data() + filled,
                  static_cast<DWORD>(room < (1u << 30) ? room : (1u << 30)), &got, nullptr)) {
      CloseHandle(file);
      return std::nullopt;
    }
    if (got == 0) break;
    filled += got;
  }
  CloseHandle(file);
  bytes.resize(filled);
  return bytes;
}

std::unique_ptr<std::ostream> Win32FileSystem::createFile(const std::string& path) {
  auto out = std::make_unique<std::ofstream>(hostPath(path), std::ios::binary | std::ios::trunc);
  if (!out->is_open()) return nullptr;
  return out;
}

void Win32FileSystem::removeFile(const std::string& path) { DeleteFileW(wide(path).c_str()); }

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
      } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
        return nullptr;
      }
    }
    if (folder_.empty()) return nullptr;
  }
  HANDLE file = CreateFileW(wide(swapPath()).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<Win32BlockFile>(file);
}

void Win32SwapFileHost::removeSwapFile() {
  if (folder_.empty()) return;
  DeleteFileW(wide(swapPath()).c_str());
  RemoveDirectoryW(wide(folder_).c_str());
  folder_.clear();
}

std::ostream* Win32Printer::open() {
  if (stream_) return stream_.get();
  if (!mayCreate_) {
    // The default device must be there: see whether it opens without creating anything.
    HANDLE device = CreateFileW(wide(path_).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (device == INVALID_HANDLE_VALUE) return nullptr;
    CloseHandle(device);
  }
  auto out = std::make_unique<std::ofstream>(hostPath(path_), std::ios::binary | std::ios::trunc);
  if (!out->is_open()) return nullptr;
  stream_ = std::move(out);
  return stream_.get();
}

}  // namespace netcalc

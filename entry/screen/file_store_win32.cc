/*
 * Does the file operations through the wide Win32 calls, converting paths from UTF-8 on the way in
 * and system messages to UTF-8 on the way out. A write looks up the target first, fills, flushes
 * and closes a temporary file in the same folder, and then puts it in place by one of two calls,
 * depending on whether the target was there at the start. Error codes are fetched before cleanup
 * calls can change them.
 */
#include "entry/screen/file_store_win32.h"

#include <windows.h>

#include <memory>

namespace netin {
namespace {

constexpr int kTemporaryNameAttempts = 100;

// The first call measures, the second fills. An empty input returns early because the conversion
// rejects a length of 0; a failed measurement gives an empty text.
std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return L"";
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), size);
  return text;
}

std::string narrow(const wchar_t* text, int length) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
  return out;
}

// Writes all bytes to the open file; returns 0 or the error code.
DWORD writeAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit count, so a 64-bit size must not be cast whole: 2.5 GiB goes out as
    // requests of 1, 1 and 0.5 GiB.
    const DWORD chunk = static_cast<DWORD>(bytes.size() < (1u << 30) ? bytes.size() : (1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return GetLastError();
    bytes.remove_prefix(written);
  }
  return 0;
}

}  // namespace

std::string win32FailureReason(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return "нет такой папки";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return "нет прав на запись";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "диск заполнен";
    case ERROR_WRITE_PROTECT:
      return "диск только для чтения";
    case ERROR_DIRECTORY:
      return "это имя папки";
    case ERROR_FILENAME_EXCED_RANGE:
      return "слишком длинное имя";
    default: {
      // The system allocates this buffer; it is released with LocalFree only after narrow has
      // copied the text.
      wchar_t* text = nullptr;
      const DWORD length =
          FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                             FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
      if (length == 0) return "ошибка " + std::to_string(error);
      std::string reason = narrow(text, static_cast<int>(length));
      LocalFree(text);
      // System messages end in a full stop and a line break: "The file exists.\r\n" becomes "The
      // file exists", ready to stand inside a sentence.
      while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                                 reason.back() == ' ' || reason.back() == '.')) {
        reason.pop_back();
      }
      return reason;
    }
  }
}

PathKind Win32FileStore::kindOf(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::kFolder : PathKind::kFile;
}

std::string Win32FileStore::writeWhole(const std::string& path, std::string_view bytes) {
  if (path.empty()) return win32FailureReason(ERROR_PATH_NOT_FOUND);
  const char last = path.back();
  if (last == '/' || last == '\\') return win32FailureReason(ERROR_DIRECTORY);
  const PathKind kind = kindOf(path);
  if (kind == PathKind::kFolder) return win32FailureReason(ERROR_DIRECTORY);
  // The folder part, drive letter included ("D:net.dat" is net.dat in D:'s current folder).
  const std::size_t cut = path.find_last_of("/\\:");
  // The separator is kept: "C:/data/net.dat" gives "C:/data/", "D:net.dat" gives "D:", and a bare
  // name gives an empty folder, so the temporary file lands in the current one.
  const std::string folder = cut == std::string::npos ? "" : path.substr(0, cut + 1);
  std::wstring temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < kTemporaryNameAttempts;
       ++attempt) {
    temporary = wide(folder + ".netin-" + std::to_string(GetCurrentProcessId()) + "-" +
                     std::to_string(attempt) + ".tmp");
    file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
      return win32FailureReason(GetLastError());
    }
  }
  if (file == INVALID_HANDLE_VALUE) return win32FailureReason(ERROR_FILE_EXISTS);
  DWORD error = writeAll(file, bytes);
  if (error == 0 && !FlushFileBuffers(file)) error = GetLastError();
  // Closing has to come before the move, since the file was opened without sharing and the open
  // handle would block it.
  if (!CloseHandle(file) && error == 0) error = GetLastError();
  if (error == 0) {
    const std::wstring target = wide(path);
    // ReplaceFileW needs an existing target. MoveFileExW, without its replace flag, fails if a
    // file has appeared there since kindOf looked; the newcomer then stays and the temporary file
    // is deleted.
    const bool moved = kind == PathKind::kFile
                           ? ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                                          REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                           : MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
    if (!moved) error = GetLastError();
  }
  if (error != 0) {
    DeleteFileW(temporary.c_str());
    return win32FailureReason(error);
  }
  return "";
}

std::string Win32FileStore::readWhole(const std::string& path, std::string& bytes) {
  // Asked first because CreateFileW refuses a folder with "access denied", which would be reported
  // as missing rights.
  if (kindOf(path) == PathKind::kFolder) return win32FailureReason(ERROR_DIRECTORY);
  const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return win32FailureReason(GetLastError());
  // Device names such as NUL can be opened like files; only what lies on a disk is read.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return "это не файл";
  }
  bytes.clear();
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      const DWORD error = GetLastError();
      CloseHandle(file);
      return win32FailureReason(error);
    }
    if (got == 0) break;
    bytes.append(buffer, got);
    // Tested after each chunk, so reading stops at most one buffer past the limit, however large
    // the file is.
    if (bytes.size() > kLongestDataFile) {
      CloseHandle(file);
      return "файл слишком велик для netin";
    }
  }
  CloseHandle(file);
  return "";
}

std::string Win32FileStore::remove(const std::string& path) {
  if (!DeleteFileW(wide(path).c_str())) {
    const DWORD error = GetLastError();
    // No file at the path, or no folder leading to it, is already the wanted result.
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      return win32FailureReason(error);
    }
  }
  return "";
}

std::unique_ptr<FileStore> hostFileStore() { return std::make_unique<Win32FileStore>(); }

}  // namespace netin

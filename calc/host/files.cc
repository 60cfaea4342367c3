/*
 * Holds the default forms of some FileSystem services and the naming of temporary files. The reads
 * are layered: readRegularFile calls readFileUpTo, which calls readFile, so a host that supplies
 * only readFile gets all three. PosixFileSystem overrides both upper layers and calls
 * temporaryNameFor with a rising attempt number until a name is free.
 */
#include "calc/host/files.h"

#include <cstdint>
#include <filesystem>

namespace netcalc {

FileSystem::ReadStatus FileSystem::readFileUpTo(const std::string& path, std::size_t maxBytes,
                                                std::string& bytes) {
  std::optional<std::string> whole = readFile(path);
  if (!whole) return ReadStatus::kCannotRead;
  // A file of exactly maxBytes is accepted; bytes is changed only on kRead.
  if (whole->size() > maxBytes) return ReadStatus::kTooLarge;
  bytes = std::move(*whole);
  return ReadStatus::kRead;
}

std::string FileSystem::resolvedName(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return path;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  return (error ? absolute.lexically_normal() : resolved).string();
}

namespace {

// FNV-1a, 64 bits: enough to keep apart the long names of one folder.
uint64_t nameHash(const std::string& text) {
  uint64_t hash = 14695981039346656037ull;
  for (const char c : text) {
    // Without the cast, a byte above 7F could be sign-extended and alter the high bits of the
    // hash.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace

std::string temporaryNameFor(const std::string& lastPart, unsigned long long processId, int attempt,
                             std::size_t nameMax) {
  const std::string tail = "-" + std::to_string(processId) + "-" + std::to_string(attempt) + ".tmp";
  if (1 + lastPart.size() + tail.size() <= nameMax) return "." + lastPart + tail;
  constexpr std::size_t kHashDigits = 16;
  const std::size_t fixed = 1 + 1 + kHashDigits + tail.size();  // ".", "~", the hash, the tail
  // With nameMax 255 and the tail "-42-0.tmp" (9 bytes), fixed is 27 and keep 228. The comparison
  // stops the unsigned subtraction from wrapping.
  std::size_t keep = nameMax > fixed ? std::min(nameMax - fixed, lastPart.size()) : 0;
  // Not inside a character: continuation bytes are 10xxxxxx.
  while (keep > 0 && (static_cast<unsigned char>(lastPart[keep]) & 0xC0) == 0x80) --keep;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hash(kHashDigits, '0');
  uint64_t value = nameHash(lastPart);
  // Fills from the last digit back, so leading zeros stay and the length is always 16.
  for (std::size_t k = kHashDigits; k-- > 0; value >>= 4) hash[k] = kDigits[value & 15];
  return "." + lastPart.substr(0, keep) + "~" + hash + tail;
}

FileSystem::RegularRead FileSystem::readRegularFile(const std::string& path, std::size_t maxBytes,
                                                    std::string& bytes, std::error_code& error) {
  error.clear();
  switch (readFileUpTo(path, maxBytes, bytes)) {
    case ReadStatus::kRead:
      return RegularRead::kRead;
    case ReadStatus::kTooLarge:
      return RegularRead::kTooLarge;
    case ReadStatus::kCannotRead:
      break;
  }
  // readFileUpTo gives no reason for a failure, so each one becomes kMissing with error left
  // clear.
  return RegularRead::kMissing;
}

}  // namespace netcalc

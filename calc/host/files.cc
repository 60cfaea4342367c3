#include "calc/host/files.h"

namespace netcalc {

FileSystem::ReadStatus FileSystem::readFileUpTo(const std::string& path, std::size_t maxBytes,
                                                std::string& bytes) {
  std::optional<std::string> whole = readFile(path);
  if (!whole) return ReadStatus::kCannotRead;
  if (whole->size() > maxBytes) return ReadStatus::kTooLarge;
  bytes = std::move(*whole);
  return ReadStatus::kRead;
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
  return RegularRead::kMissing;
}

}  // namespace netcalc

#include "calc/host/files.h"

namespace netcalc {
namespace {

// A file written through a plain stream, its outcome taken from the stream's state.
class StreamOutputFile : public OutputFile {
 public:
  explicit StreamOutputFile(std::unique_ptr<std::ostream> stream) : stream_(std::move(stream)) {}
  std::ostream& stream() override { return *stream_; }
  WriteOutcome finish() override {
    stream_->flush();
    WriteOutcome outcome;
    if (!stream_->good()) outcome.reason = "write error";
    stream_.reset();
    return outcome;
  }

 private:
  std::unique_ptr<std::ostream> stream_;
};

}  // namespace

std::unique_ptr<OutputFile> FileSystem::createOutputFile(const std::string& path) {
  std::unique_ptr<std::ostream> stream = createFile(path);
  if (!stream) return nullptr;
  return std::make_unique<StreamOutputFile>(std::move(stream));
}

FileSystem::ReadStatus FileSystem::readFileUpTo(const std::string& path, std::size_t maxBytes,
                                                std::string& bytes) {
  std::optional<std::string> whole = readFile(path);
  if (!whole) return ReadStatus::kCannotRead;
  if (whole->size() > maxBytes) return ReadStatus::kTooLarge;
  bytes = std::move(*whole);
  return ReadStatus::kRead;
}

}  // namespace netcalc

#include "calc/model/sweep_guard.h"

#include <cstring>

#include "calc/host/console.h"
#include "calc/model/fatal.h"

namespace netcalc {
namespace {

SweepWatch* theWatch = nullptr;

// Seconds from the start of an iteration to its first progress line, and between lines.
constexpr double kProgressInterval = 1.0;

constexpr uint64_t kHashMultiplier = 0x9E3779B97F4A7C15ull;  // 2^64 / golden ratio

uint64_t mix(uint64_t hash, uint64_t word) {
  hash = (hash ^ word) * kHashMultiplier;
  return hash ^ (hash >> 29);
}

// Characters (not bytes) of a UTF-8 text.
std::size_t characters(std::string_view utf8) {
  std::size_t count = 0;
  for (unsigned char c : utf8) count += (c & 0xC0) != 0x80;
  return count;
}

}  // namespace

void setSweepWatch(SweepWatch* watch) { theWatch = watch; }
SweepWatch* sweepWatch() { return theWatch; }

uint64_t stateHash(SweepState state) {
  uint64_t hash = 0;
  for (std::span<const std::byte> part : state) {
    std::size_t k = 0;
    for (; k + 8 <= part.size(); k += 8) {
      uint64_t word;
      std::memcpy(&word, part.data() + k, 8);
      hash = mix(hash, word);
    }
    uint64_t tail = 0;
    std::memcpy(&tail, part.data() + k, part.size() - k);
    hash = mix(hash, tail ^ (static_cast<uint64_t>(part.size()) << 56));
  }
  return hash;
}

SweepGuard::SweepGuard(const char* fault, long sweepBound, const char* progressPattern)
    : fault_(fault), sweepBound_(sweepBound), progressPattern_(progressPattern), watch_(theWatch) {
  if (watch_ != nullptr) nextShow_ = watch_->seconds() + kProgressInterval;
}

SweepGuard::~SweepGuard() {
  if (shownWidth_ == 0) return;
  std::string wipe(shownWidth_ + 2, ' ');
  wipe.front() = '\r';
  wipe.back() = '\r';
  watch_->show(wipe);
}

void SweepGuard::afterSweep(SweepState state, double largestStep) {
  ++sweeps_;
  const uint64_t hash = stateHash(state);
  if (haveKept_ && hash == keptHash_) {
    bool same = true;
    std::size_t at = 0;
    for (std::span<const std::byte> part : state) {
      if (at + part.size() > kept_.size() ||
          std::memcmp(kept_.data() + at, part.data(), part.size()) != 0) {
        same = false;
        break;
      }
      at += part.size();
    }
    if (same && at == kept_.size()) fatalText(kStatusDataFault, fault_);
  }
  if (sweeps_ >= sweepBound_) fatalText(kStatusDataFault, fault_);
  if (++sinceKept_ >= stretch_ || !haveKept_) {
    kept_.clear();
    for (std::span<const std::byte> part : state)
      kept_.insert(kept_.end(), part.begin(), part.end());
    keptHash_ = hash;
    haveKept_ = true;
    sinceKept_ = 0;
    stretch_ *= 2;
  }
  if (watch_ != nullptr) showProgress(largestStep);
}

void SweepGuard::showProgress(double largestStep) {
  const double now = watch_->seconds();
  if (now < nextShow_ || progressPattern_ == nullptr) return;
  nextShow_ = now + kProgressInterval;
  std::string line = "\r";
  line += formatText(progressPattern_, sweeps_, largestStep);
  const std::size_t width = characters(line) - 1;
  // Pad over the rest of a longer line shown before.
  if (width < shownWidth_) line.append(shownWidth_ - width, ' ');
  if (width > shownWidth_) shownWidth_ = width;
  watch_->show(line);
}

}  // namespace netcalc

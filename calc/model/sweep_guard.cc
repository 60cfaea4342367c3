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
// Odd multipliers with well-spread bits, one per lane.
constexpr uint64_t kLaneMultipliers[4] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full,
                                          0x165667B19E3779F9ull, 0x27D4EB2F165667C5ull};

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
  // Four independent lanes of add and multiply over blocks of 32 bytes, so that their
  // multiplications overlap (the hash costs a fraction of a sweep); the lanes are mixed at
  // the end. Only equal hashes matter: the states are then compared in full.
  uint64_t a = 1, b = 2, c = 3, d = 4;
  for (std::span<const std::byte> part : state) {
    std::size_t k = 0;
    for (; k + 32 <= part.size(); k += 32) {
      uint64_t words[4];
      std::memcpy(words, part.data() + k, 32);
      a = (a + words[0]) * kLaneMultipliers[0];
      b = (b + words[1]) * kLaneMultipliers[1];
      c = (c + words[2]) * kLaneMultipliers[2];
      d = (d + words[3]) * kLaneMultipliers[3];
    }
    uint64_t tail[4] = {};
    std::memcpy(tail, part.data() + k, part.size() - k);
    a = mix(a, tail[0] ^ (static_cast<uint64_t>(part.size()) << 40));
    b = mix(b, tail[1]);
    c = mix(c, tail[2]);
    d = mix(d, tail[3]);
  }
  return mix(mix(mix(mix(0, a), b), c), d);
}

SweepGuard::SweepGuard(const char* fault, long sweepBound, const char* progressPattern,
                       const char* lateHint)
    : fault_(fault),
      sweepBound_(sweepBound),
      progressPattern_(progressPattern),
      lateHint_(lateHint),
      watch_(theWatch) {
  if (watch_ == nullptr) return;
  started_ = watch_->seconds();
  nextShow_ = started_ + kProgressInterval;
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
  if (lateHint_ != nullptr && now - started_ >= kLateHintSeconds) line += lateHint_;
  const std::size_t width = characters(line) - 1;
  // Pad over the rest of a longer line shown before.
  if (width < shownWidth_) line.append(shownWidth_ - width, ' ');
  if (width > shownWidth_) shownWidth_ = width;
  watch_->show(line);
}

}  // namespace netcalc

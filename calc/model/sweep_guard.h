// How the iterations of the calculation end when they do not settle: by their progress,
// not by a count. A sweep of an iteration is a function of the state it starts from, so a
// state that comes back exactly can never lead to a settled one, and the iteration is
// refused at once. One that still moves goes on, showing its progress on the console on
// long runs, up to a bound far beyond anything a settling network needs.
#ifndef CALC_MODEL_SWEEP_GUARD_H_
#define CALC_MODEL_SWEEP_GUARD_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace netcalc {

// What a long iteration needs of the host: a clock and a place for its progress line.
class SweepWatch {
 public:
  virtual ~SweepWatch() = default;
  // Seconds on a monotonic clock.
  virtual double seconds() = 0;
  // Console text (UTF-8) as it stands.
  virtual void show(std::string_view utf8) = 0;
};

// The watch of the run: set by the program (and by tests), null when nothing is to be
// shown. The guards read it when they are made and ask its clock after every sweep; a
// watch may end an iteration that runs too long by throwing from seconds().
void setSweepWatch(SweepWatch* watch);
SweepWatch* sweepWatch();

// The state a sweep starts from, as the bytes of its parts (arrays or single values).
using SweepState = std::initializer_list<std::span<const std::byte>>;

template <typename T>
std::span<const std::byte> stateBytes(const T* first, std::size_t count) {
  return std::as_bytes(std::span<const T>(first, count));
}
template <typename T>
std::span<const std::byte> stateBytes(const T& value) {
  return std::as_bytes(std::span<const T>(&value, 1));
}

// 64-bit hash of the bytes of a state (not cryptographic).
uint64_t stateHash(SweepState state);

// One iteration's watch over its sweeps. Cycles are found by Brent's method: the state is
// kept at sweeps 1, 2, 4, 8, ... and every later state is held against the last one kept
// (first by its hash, in full when the hashes meet), so a cycle of length L entered after
// M sweeps is found within about 2 max(M, L) + L sweeps, with one copy of the state.
class SweepGuard {
 public:
  static constexpr double kLateHintSeconds = 10.0;

  // fault: the phase's message for an iteration that cannot settle (status 1).
  // sweepBound: the most sweeps it may take. progressPattern: printf pattern of the progress
  // line with the sweep count (%ld) and the largest step of the last sweep (%g), or null
  // for none. lateHint: text added to the progress line once the iteration has run for
  // kLateHintSeconds (what the user may do instead of waiting), or null.
  SweepGuard(const char* fault, long sweepBound, const char* progressPattern,
             const char* lateHint = nullptr);
  // Wipes a progress line that was shown.
  ~SweepGuard();
  SweepGuard(const SweepGuard&) = delete;
  SweepGuard& operator=(const SweepGuard&) = delete;

  // After every sweep that has not settled: the state the next sweep starts from and the
  // largest step of this one. Ends the run (FatalError, status 1, the fault message) when
  // the state is one seen before or when the bound is reached; shows the progress about
  // once a second once the iteration has run for a second.
  void afterSweep(SweepState state, double largestStep);

  long sweeps() const { return sweeps_; }

 private:
  void showProgress(double largestStep);

  const char* fault_;
  long sweepBound_;
  const char* progressPattern_;
  const char* lateHint_;
  SweepWatch* watch_;
  double started_ = 0;
  double nextShow_ = 0;
  std::size_t shownWidth_ = 0;
  long sweeps_ = 0;
  // Brent's method: the state kept, its hash, the sweeps since it was kept and the length
  // of the stretch before the next one is kept.
  std::vector<std::byte> kept_;
  uint64_t keptHash_ = 0;
  bool haveKept_ = false;
  long sinceKept_ = 0;
  long stretch_ = 1;
};

}  // namespace netcalc

#endif  // CALC_MODEL_SWEEP_GUARD_H_

// The first position of a key among positions added in increasing order: what a search
// "the first j in from..to with ... = x" finds, from one pass over the positions in place
// of a pass per question. Keys are 32-bit (a node number, or a section's pair of end nodes
// as pairKey makes it); positions are 1..kSectionCapacity - 1.
#ifndef CALC_MODEL_FIRST_POSITION_H_
#define CALC_MODEL_FIRST_POSITION_H_

#include <array>
#include <cstdint>

#include "calc/model/network_model.h"

namespace netcalc {

// The key of an unordered pair: (a, b) and (b, a) give the same key, no other pair does.
constexpr uint32_t pairKey(int16_t a, int16_t b) {
  const int16_t low = a < b ? a : b;
  const int16_t high = a < b ? b : a;
  return (static_cast<uint32_t>(static_cast<uint16_t>(low)) << 16) | static_cast<uint16_t>(high);
}

class FirstPositions {
 public:
  FirstPositions() { position_.fill(kEmpty); }

  // Adds a position of key. Positions come in increasing order, so a key already held
  // keeps its (first) position.
  void add(uint32_t key, int16_t position) {
    for (uint32_t slot = slotOf(key);; slot = (slot + 1) & kMask) {
      if (position_[slot] == kEmpty) {
        key_[slot] = key;
        position_[slot] = position;
        return;
      }
      if (key_[slot] == key) return;
    }
  }

  // The first position added for key, or 0.
  int16_t find(uint32_t key) const {
    for (uint32_t slot = slotOf(key);; slot = (slot + 1) & kMask) {
      if (position_[slot] == kEmpty) return 0;
      if (key_[slot] == key) return position_[slot];
    }
  }

 private:
  // At least twice as many slots as positions, so that probes stay short and one is always
  // free.
  static constexpr uint32_t kSlots = 4096;
  static constexpr uint32_t kMask = kSlots - 1;
  static constexpr int16_t kEmpty = 0;
  static_assert(kSlots >= 2 * kSectionCapacity);

  static uint32_t slotOf(uint32_t key) { return (key * 2654435761u) >> 20; }

  std::array<uint32_t, kSlots> key_;
  std::array<int16_t, kSlots> position_;
};

}  // namespace netcalc

#endif  // CALC_MODEL_FIRST_POSITION_H_

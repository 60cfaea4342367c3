// The block swap store: the large arrays of the network model kept between phases as 22
// numbered blocks of fixed size at fixed offsets in one temporary file. A block is the
// byte image of its array (entry 0 included), read and written whole; there is no index,
// header or cache. The file is opened at the first transfer and closed by the report.
#ifndef CALC_MODEL_SWAP_STORE_H_
#define CALC_MODEL_SWAP_STORE_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "calc/host/files.h"

namespace netcalc {

// Block numbers and the arrays they hold.
constexpr int16_t kGivenPipeBlock = 5;           // SectionInts
constexpr int16_t kDiameterFlagBlock = 6;        // SectionInts
constexpr int16_t kSourceNodeBlock = 7;          // SourceInts
constexpr int16_t kSourcePressureBlock = 8;      // SourceReals
constexpr int16_t kSourceFlowLimitBlock = 9;     // SourceReals
constexpr int16_t kPipeOuterDiameterBlock = 10;  // PipeReals
constexpr int16_t kPipeWallBlock = 11;           // PipeReals
constexpr int16_t kPipeMarkBlock = 12;           // PipeInts
constexpr int16_t kConsumerNodeBlock = 13;       // ConsumerInts
constexpr int16_t kConsumerFlowBlock = 14;       // ConsumerReals
constexpr int16_t kFileSectionStartBlock = 15;   // SectionInts
constexpr int16_t kFileSectionEndBlock = 16;     // SectionInts
constexpr int16_t kNodeNumberBlock = 17;         // SectionInts
constexpr int16_t kChosenPipeBlock = 18;         // SectionInts
constexpr int16_t kLoopSectionsBlock = 19;       // LoopEntries
constexpr int16_t kLoopSizeBlock = 20;           // LoopSizes
constexpr int16_t kNodePressureBlock = 21;       // SectionReals
constexpr int16_t kBlockCount = 22;

// Byte counts of blocks 1..22, with the 0 that ends the offset computation. Blocks 1 to 4
// and 22 hold nothing but keep their places, since every offset depends on them.
inline constexpr std::array<int16_t, kBlockCount + 2> kBlockSize = {
    0,  2,    2,    4,    2,    3600, 3600, 120,   240,  240,  160, 160,
    80, 2800, 5600, 3600, 3600, 3600, 3600, 10800, 1800, 7200, 32,  0};

class SwapStore {
 public:
  // host: where the file lives; it must outlive the store.
  explicit SwapStore(SwapFileHost& host) : host_(host) {}

  // One whole-block transfer: k in 1..22 loads block k into buffer, -1..-22 saves block -k
  // from it. buffer must hold kBlockSize[|k|] bytes. The first transfer opens the file
  // (created or truncated). Failures end the run (FatalError): k = 0 or |k| > 22, status 3;
  // the file cannot be opened, status 4; a transfer short of the whole block, status 1
  // ("Ошибка при работе с временным файлом\n", followed by a line with the path and the
  // system's reason when there is one).
  void swapBlock(void* buffer, int16_t k);

  // Typed forms; the array must be the block's own type.
  template <int16_t Block, typename Array>
  void load(Array& array) {
    static_assert(Block >= 1 && Block <= kBlockCount && sizeof(Array) == kBlockSize[Block]);
    swapBlock(array.data(), Block);
  }
  template <int16_t Block, typename Array>
  void save(const Array& array) {
    static_assert(Block >= 1 && Block <= kBlockCount && sizeof(Array) == kBlockSize[Block]);
    swapBlock(const_cast<typename Array::value_type*>(array.data()), -Block);
  }

  // Closes the file; the next transfer opens it again, truncating what it holds. A close
  // that fails ends the run like a failed transfer.
  void close();
  bool isOpen() const { return file_ != nullptr; }

  // swapPath: the path of the swap file.
  std::string path() const { return host_.swapPath(); }

  // File offset of block k (1..22); the total size of the file is blockOffset(22) + 32.
  static uint32_t blockOffset(int16_t k);

 private:
  [[noreturn]] void transferFailed(int error);

  SwapFileHost& host_;
  std::unique_ptr<BlockFile> file_;
  std::array<uint32_t, kBlockCount + 2> blockOffset_{};
};

}  // namespace netcalc

#endif  // CALC_MODEL_SWAP_STORE_H_

/*
 * Moves whole blocks between a caller's buffer and the swap file, seeking by an offset table that
 * is filled whenever the file is opened. Short transfers and failed closes share one fatal exit.
 */
#include "calc/model/swap_store.h"

#include <cstring>

#include "calc/host/console.h"
#include "calc/model/fatal.h"
#include "calc/model/messages.h"

namespace netcalc {

uint32_t SwapStore::blockOffset(int16_t k) {
  uint32_t offset = 0;
  // Sums the sizes of the blocks before k: block 5 starts at 2 + 2 + 4 + 2 = 10.
  for (int16_t b = 1; b < k && kBlockSize[b] != 0; ++b)
    offset += static_cast<uint32_t>(kBlockSize[b]);
  return offset;
}

void SwapStore::swapBlock(void* buffer, int16_t k) {
  // Checked before the file is opened, so a bad number never indexes the tables.
  if (k == 0 || k > kBlockCount || k < -kBlockCount) fatalText(kStatusBadBlock, msg::kAbnormalEnd);
  const bool load = k > 0;
  const int16_t block = load ? k : static_cast<int16_t>(-k);
  if (!file_) {
    file_ = host_.openSwapFile();
    if (!file_)
      fatalText(kStatusNoSwapFile, formatText(msg::kCannotOpenSwap, host_.swapPath().c_str()));
    blockOffset_[1] = 0;
    for (int b = 1; kBlockSize[b] != 0; ++b) {
      blockOffset_[b + 1] = blockOffset_[b] + static_cast<uint32_t>(kBlockSize[b]);
    }
  }
  file_->seek(blockOffset_[block]);
  const std::size_t size = static_cast<std::size_t>(kBlockSize[block]);
  const std::size_t moved = load ? file_->read(buffer, size) : file_->write(buffer, size);
  if (moved != size) transferFailed(file_->lastError());
}

void SwapStore::close() {
  if (!file_) return;
  const int error = file_->close();
  // Dropped before the error is raised, so the store already counts as closed.
  file_.reset();
  if (error != 0) transferFailed(error);
}

void SwapStore::transferFailed(int error) {
  std::string text = msg::kSwapTransfer;
  // A zero error has no system reason to add.
  if (error != 0)
    text += formatText(msg::kSystemReason, host_.swapPath().c_str(), std::strerror(error));
  fatalText(kStatusDataFault, text);
}

}  // namespace netcalc

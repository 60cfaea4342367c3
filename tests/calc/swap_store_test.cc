/*
 * Checks the swap store's file layout and its error exits against a host that keeps the file in
 * memory, so the tests can count its bytes and openings directly. Each block has a fixed offset,
 * so a save of one block fixes the file's length whatever was saved before it. The store opens its
 * file on the first transfer and keeps it open until closed.
 */
#include "calc/model/swap_store.h"

#include <gtest/gtest.h>

#include "calc/model/messages.h"
#include "calc/model/network_model.h"
#include "tests/calc/fakes.h"

namespace netcalc {
namespace {

using testing::expectFatal;
using testing::MemorySwapHost;

TEST(SwapStoreTest, OffsetsFollowTheBlockTableWithoutGaps) {
  struct Case {
    int16_t block;
    uint32_t offset;
  };
  const Case cases[] = {{1, 0},      {2, 2},      {3, 4},      {4, 8},      {5, 10},
                        {6, 3610},   {7, 7210},   {8, 7330},   {9, 7570},   {10, 7810},
                        {11, 7970},  {12, 8130},  {13, 8210},  {14, 11010}, {15, 16610},
                        {16, 20210}, {17, 23810}, {18, 27410}, {19, 31010}, {20, 41810},
                        {21, 43610}, {22, 50810}};
  for (const Case& c : cases) EXPECT_EQ(SwapStore::blockOffset(c.block), c.offset) << c.block;
  // Offsets alone leave the last block's size unchecked: 50810 + 32 = 50842.
  EXPECT_EQ(SwapStore::blockOffset(22) + static_cast<uint32_t>(kBlockSize[22]), 50842u);
}

TEST(SwapStoreTest, SavedBlocksLandAtTheirOffsetsAndLoadBack) {
  MemorySwapHost host;
  SwapStore store(host);
  SectionInts given{};
  given[1] = 0x1234;
  // The last entry: the block starts at byte 10 and holds 1800 two-byte values, so it ends at
  // 3610, and entry 1 lies at 10 + 2 = 12.
  given[1799] = -2;
  store.save<kGivenPipeBlock>(given);
  ASSERT_EQ(host.bytes.size(), 3610u);
  EXPECT_EQ(static_cast<unsigned char>(host.bytes[12]), 0x34);  // little-endian entry 1
  EXPECT_EQ(static_cast<unsigned char>(host.bytes[13]), 0x12);

  // Block 21 beyond the current end extends the file; loads return exactly what was saved.
  SectionReals pressure{};
  pressure[3] = 2.5f;
  store.save<kNodePressureBlock>(pressure);
  EXPECT_EQ(host.bytes.size(), 50810u);
  SectionReals back{};
  store.load<kNodePressureBlock>(back);
  EXPECT_EQ(back, pressure);
  SectionInts givenBack{};
  store.load<kGivenPipeBlock>(givenBack);
  EXPECT_EQ(givenBack, given);
  // Two saves and two loads share one opening; a second would have emptied the file between them.
  EXPECT_EQ(host.opens, 1);
}

TEST(SwapStoreTest, ReopensAndTruncatesAfterClose) {
  MemorySwapHost host;
  SwapStore store(host);
  SectionReals pressure{};
  store.save<kNodePressureBlock>(pressure);
  store.close();
  EXPECT_FALSE(store.isOpen());
  SourceInts nodes{};
  store.save<kSourceNodeBlock>(nodes);
  EXPECT_EQ(host.opens, 2);
  // The block ends at 7210 + 120 = 7330; a length still at 50810 would mean the old contents
  // survived the reopening.
  EXPECT_EQ(host.bytes.size(), 7330u);
}

TEST(SwapStoreTest, Failures) {
  MemorySwapHost host;
  SwapStore store(host);
  char buffer[16] = {};
  // Block numbers run from 1 to 22 in either sign, so 0, 23 and -23 are the nearest values
  // refused.
  expectFatal([&] { store.swapBlock(buffer, 0); }, 3, "Abnormal program termination\n");
  expectFatal([&] { store.swapBlock(buffer, 23); }, 3, "Abnormal program termination\n");
  expectFatal([&] { store.swapBlock(buffer, -23); }, 3, "Abnormal program termination\n");
  // A block wholly beyond the end of the file cannot be loaded.
  expectFatal([&] { store.swapBlock(buffer, 22); }, 1, "Ошибка при работе с временным файлом\n");

  MemorySwapHost shortHost;
  shortHost.shortTransferAt = 1;
  SwapStore shortStore(shortHost);
  SourceInts nodes{};
  expectFatal([&] { shortStore.save<kSourceNodeBlock>(nodes); }, 1,
              "Ошибка при работе с временным файлом\n");

  // A failed opening has its own status, 4, and names the path, unlike the status 1 of a failed
  // transfer.
  MemorySwapHost closedHost;
  closedHost.failOpen = true;
  SwapStore closedStore(closedHost);
  expectFatal([&] { closedStore.save<kSourceNodeBlock>(nodes); }, 4,
              "Не могу открыть временный файл '/tmp/netcalc-test/netcalc.$$$'\n");
}

}  // namespace
}  // namespace netcalc

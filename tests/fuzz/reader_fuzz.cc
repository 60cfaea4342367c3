// libFuzzer target for the data file reader, the one reader of outside input in netcalc
// (with the UTF-8 detection before it and the field locations of its messages):
// any bytes must either be refused with a fault (FatalError) or give a sound model, never
// crash, overrun or hang. Build with -DGASNET_FUZZ=ON under clang; tests/fuzz/run.sh runs it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "calc/input/data_text.h"
#include "calc/input/reader.h"
#include "calc/model/fatal.h"
#include "tests/calc/fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static netcalc::NetworkModel model;
  netcalc::testing::MemorySwapHost host;
  netcalc::SwapStore store(host);
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  try {
    netcalc::readNetworkText(model, store, netcalc::dataFileText(raw), "fuzz.dat");
  } catch (const netcalc::FatalError& e) {
    if (e.status() != netcalc::kStatusDataFault) __builtin_trap();
    return 0;
  }
  // An accepted file leaves counts inside their capacities.
  if (model.lastSection < 2 || model.lastSection >= netcalc::kSectionCapacity ||
      model.sourceCount < 1 || model.pipeSizeCount < 1) {
    __builtin_trap();
  }
  return 0;
}

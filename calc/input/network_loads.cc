#include "calc/input/network_loads.h"

#include <cmath>

#include "calc/host/console.h"
#include "calc/model/fatal.h"
#include "calc/model/int_power.h"
#include "calc/model/messages.h"

namespace netcalc {
namespace {

// The loss-law constant of a low-pressure network, and of a medium/high-pressure one: a
// 64-bit constant for networkKind 1, a 32-bit one for variant 3 (both store the same float).
constexpr float kLowPressureLossConstant = 7.0f;
constexpr double kMediumPressureLossConstant = 0.00145;
constexpr float kVariant3LossConstant = 0.00145f;

// roughnessFactor = X * 0.01 and viscosityFactor = 1922 * X * nu, X = (rho k c)^4.
constexpr double kRoughnessScale = 0.01;
constexpr float kViscosityScale = 1922.0f;

// A fault of the loads, which no one field makes: its message alone.
[[noreturn]] void fault(const char* pattern, int32_t number) {
  fatalText(kStatusDataFault, formatText(pattern, static_cast<int>(number)));
}

// A medium/high-pressure calculation works with the squares of the pressures.
void squarePressures(NetworkFile& file) {
  file.minPressure = static_cast<float>(static_cast<double>(file.minPressure) * file.minPressure);
  for (float& p : file.records.sourcePressure) p = static_cast<float>(static_cast<double>(p) * p);
}

// Variant 3: each positive section value is a consumer at the section's end node.
void makeConsumersOfLoads(NetworkFile& file, int32_t mostConsumers) {
  NetworkRecords& r = file.records;
  for (int32_t k = 0; k < file.sectionCount(); ++k) {
    if (r.sectionLoad[k] > 0) {
      if (static_cast<int32_t>(r.consumerNode.size()) >= mostConsumers) {
        fatalText(kStatusDataFault, msg::kTooManyConsumers);
      }
      r.consumerNode.push_back(r.sectionEnd[k]);
      r.consumerFlow.push_back(r.sectionLoad[k]);
      r.sectionLoad[k] = 0;
    }
  }
  const auto count = static_cast<int32_t>(r.consumerNode.size());
  if (count != file.consumerCount) fault(msg::kWrongConsumerCount, count);
}

// Variants 1 and 2: each district's load spread over its sections in proportion to their
// weights (variant 2: coefficient x length).
void spreadDistrictLoads(NetworkFile& file) {
  std::vector<float>& load = file.records.sectionLoad;
  const std::vector<int32_t>& length = file.records.sectionLength;
  const int32_t count = file.sectionCount();
  if (file.calcVariant == kBuildingDensity) {
    for (int32_t k = 0; k < count; ++k) {
      load[k] = static_cast<float>(static_cast<double>(load[k]) * length[k]);
    }
  }
  std::vector<float> weight(static_cast<std::size_t>(file.districtCount) + 1, 0.0f);
  for (int32_t k = 0; k < count; ++k) {
    float& sum = weight[file.sectionDistrict[k]];
    sum = static_cast<float>(static_cast<double>(sum) + load[k]);
  }
  // A district without weight has no share to give its sections.
  for (int32_t d = 1; d <= file.districtCount; ++d) {
    if (weight[d] == 0) fault(msg::kZeroDistrictWeight, d);
  }
  for (int32_t k = 0; k < count; ++k) {
    const int32_t d = file.sectionDistrict[k];
    load[k] =
        static_cast<float>(static_cast<double>(file.districtLoad[d - 1]) * load[k] / weight[d]);
  }
}

// The loads end up added into the total flow: a load that is not a number (a weight or a
// share that overflowed) or one that takes the sum beyond the range of float is the fault
// of its record, in file order: the section records, then the consumers.
void checkLoadTotal(const NetworkFile& file) {
  const NetworkRecords& r = file.records;
  float total = 0;
  for (std::size_t k = 0; k < r.sectionLoad.size(); ++k) {
    total = static_cast<float>(static_cast<double>(total) + r.sectionLoad[k]);
    if (!std::isfinite(total)) fault(msg::kBadSection, static_cast<int32_t>(k) + 1);
  }
  for (std::size_t c = 0; c < r.consumerFlow.size(); ++c) {
    total = static_cast<float>(static_cast<double>(total) + r.consumerFlow[c]);
    if (!std::isfinite(total)) fault(msg::kBadConsumer, static_cast<int32_t>(c) + 1);
  }
}

void deriveFactors(NetworkFile& file, float lossConstant) {
  NetworkRecords& r = file.records;
  const double product = static_cast<double>(file.gasDensity) * file.localLossFactor * lossConstant;
  const auto x = static_cast<float>(intPower(product, 4));
  r.roughnessFactor = static_cast<float>(x * kRoughnessScale);
  r.viscosityFactor =
      static_cast<float>(static_cast<double>(kViscosityScale) * x * file.gasViscosity);
  // Inner diameters, cm: (outer - 2.0 x wall) x 0.1, as the loss law forms them.
  r.innerDiameter.assign(file.pipeWall.size(), 0.0f);
  for (std::size_t p = 1; p < file.pipeWall.size(); ++p) {
    r.innerDiameter[p] = static_cast<float>((static_cast<double>(file.pipeOuterDiameter[p]) -
                                             static_cast<double>(2.0f) * file.pipeWall[p]) *
                                            0.1);
  }
}

}  // namespace

void deriveLoads(NetworkFile& file, int32_t mostConsumers) {
  float lossConstant = file.networkKind == kMediumOrHigh
                           ? static_cast<float>(kMediumPressureLossConstant)
                           : kLowPressureLossConstant;
  file.records.squaredPressures =
      file.calcVariant == kMediumHighPressure || file.networkKind == kMediumOrHigh;
  if (file.records.squaredPressures) squarePressures(file);
  if (file.calcVariant == kMediumHighPressure) {
    makeConsumersOfLoads(file, mostConsumers);
    lossConstant = kVariant3LossConstant;
  } else if (file.calcVariant != kPathLoads) {
    spreadDistrictLoads(file);
  }
  checkLoadTotal(file);
  deriveFactors(file, lossConstant);
}

}  // namespace netcalc

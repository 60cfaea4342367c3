// Network records for the tests of the precise solver and of large-network sizing, built in
// the file's own numbering, and the pipe network made of them.
#ifndef TESTS_CALC_PIPE_RECORDS_H_
#define TESTS_CALC_PIPE_RECORDS_H_

#include <gtest/gtest.h>

#include <cstdint>

#include "calc/network/pipe_network.h"

namespace netcalc::testing {

// Low-pressure factors of density 0.73, local-loss factor 1.1, viscosity 1.43e-5 (the loss
// law's worked example: a 57 x 3 pipe, 100 m, 10 m3/h loses about 5.79 kgf/m2), and an
// assortment of three inner diameters (cm).
inline NetworkRecords lowPressure() {
  NetworkRecords r;
  r.roughnessFactor = 9.983f;
  r.viscosityFactor = 27.44f;
  r.innerDiameter = {0.0f, 5.1f, 7.0f, 8.3f};
  return r;
}

inline void addSection(NetworkRecords& r, int32_t a, int32_t b, int32_t length, float load = 0,
                       int32_t pipe = 1) {
  r.sectionStart.push_back(a);
  r.sectionEnd.push_back(b);
  r.sectionLength.push_back(length);
  r.sectionLoad.push_back(load);
  r.sectionPipe.push_back(pipe);
}

// The records must make a network: a fault fails the test.
inline PipeNetwork build(const NetworkRecords& r) {
  NetworkFault fault;
  PipeNetwork net = buildPipeNetwork(r, fault);
  EXPECT_EQ(fault.kind, NetworkFault::Kind::kNone);
  return net;
}

}  // namespace netcalc::testing

#endif  // TESTS_CALC_PIPE_RECORDS_H_

// The network as the precise steady-state solver sees it, built after reading: growable
// arrays with 32-bit indices, so that it holds networks far beyond the capacities of the
// network model, whose fixed 16-bit arrays the swap-file block offsets depend on.
//
// Nodes are numbered 0..nodeCount() - 1 in the order in which the section records first
// name them; sections keep the order and the orientation of their records (section k is
// the record at file position k + 1). Pressures are held values as in the model: kgf/m2 for
// a low-pressure network, squares of kgf/cm2 for a medium/high-pressure one.
#ifndef CALC_NETWORK_PIPE_NETWORK_H_
#define CALC_NETWORK_PIPE_NETWORK_H_

#include <cstdint>
#include <string>
#include <vector>

namespace netcalc {

// What the data file says of a network, in file order and file numbering, with the loads as
// the reader leaves them: the path load of every section (0 in variant 3, whose loads are
// consumers) and the concentrated consumers.
struct NetworkRecords {
  std::vector<int32_t> sectionStart, sectionEnd;  // file node numbers
  std::vector<int32_t> sectionLength;             // m
  std::vector<float> sectionLoad;                 // path load, m3/h
  std::vector<int32_t> sectionPipe;               // size number 1..P (given or chosen)
  std::vector<int32_t> consumerNode;              // file node numbers
  std::vector<float> consumerFlow;                // m3/h
  std::vector<int32_t> sourceNode;                // file node numbers; source 1 first
  std::vector<float> sourcePressure;              // held pressures
  std::vector<float> innerDiameter;               // cm, by size number (entry 0 unused)
  float roughnessFactor = 0;
  float viscosityFactor = 0;
  bool squaredPressures = false;  // medium/high pressure
};

struct PipeNetwork {
  std::vector<int32_t> nodeNumber;                // file number of every node
  std::vector<int32_t> sectionStart, sectionEnd;  // node indices
  std::vector<int32_t> sectionLength;             // m
  std::vector<int32_t> sectionPipe;               // size number
  std::vector<double> nodeDemand;                 // m3/h taken at the node
  std::vector<int32_t> fixedNode;                 // the supply points, source order
  std::vector<double> fixedPressure;              // their held outlet pressures
  std::vector<float> innerDiameter;               // cm, by size number
  float roughnessFactor = 0;
  float viscosityFactor = 0;
  bool squaredPressures = false;
  // The network's total flow: every load except those at a secondary supply point (which
  // that supply point serves itself), m3/h.
  double totalFlow = 0;

  int32_t nodeCount() const { return static_cast<int32_t>(nodeNumber.size()); }
  int32_t sectionCount() const { return static_cast<int32_t>(sectionStart.size()); }
};

// The sections at every node, each node's in increasing section order:
// sections[first[n]] .. sections[first[n + 1] - 1] are those of node n.
struct NodeIncidence {
  std::vector<int32_t> first, sections;
};
NodeIncidence nodeIncidence(const PipeNetwork& network);

// The other end of section s from node n.
inline int32_t otherEnd(const PipeNetwork& network, int32_t s, int32_t n) {
  return network.sectionStart[s] == n ? network.sectionEnd[s] : network.sectionStart[s];
}

// Why records do not make a network; the file number concerned is `number`.
struct NetworkFault {
  enum class Kind { kNone, kUnconnected, kConsumerNotFound, kSourceNotFound };
  Kind kind = Kind::kNone;
  int32_t number = 0;
};

// Builds the network: half of each section's path load taken at each of its ends, every
// consumer's flow at its node, every supply point a node of fixed pressure. A load at a
// secondary supply point is dropped from the total flow, as the calculation drops it.
// Faults (a consumer or supply point at a node that no section names, a node not connected
// to supply point 1) come back in `fault`; the network is then incomplete.
PipeNetwork buildPipeNetwork(const NetworkRecords& records, NetworkFault& fault);

}  // namespace netcalc

#endif  // CALC_NETWORK_PIPE_NETWORK_H_

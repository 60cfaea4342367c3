/*
 * Presents a network held as file records and flat arrays through the interface that gatherOver
 * reads, so that the common gathering can fill NetworkResults from it. LargeView answers by
 * zero-based section and node index, works out what each supply point delivers, and hands out
 * LargeSections for the metal table. Both hold references and own nothing, so the file, the
 * network and the steady state must outlive the gathering. One section index serves the network,
 * the file's columns and the flows; one node index serves the network and the pressures.
 */
#include "calc/results/large_results.h"

#include <cmath>

#include "calc/model/network_model.h"
#include "calc/results/gather.h"
#include "calc/results/metal_table.h"

namespace netcalc {
namespace {

struct LargeSections {
  const LargeNetworkFile& file;
  const PipeNetwork& net;
  int32_t first() const { return 0; }
  // Inclusive, so a network without sections gives -1, an empty range from first().
  int32_t last() const { return net.sectionCount() - 1; }
  int16_t flag(int32_t i) const { return file.diameterFlag[i]; }
  int32_t given(int32_t i) const { return file.givenPipe[i]; }
  int32_t chosen(int32_t i) const { return net.sectionPipe[i]; }
  float length(int32_t i) const { return static_cast<float>(net.sectionLength[i]); }
  // Entry 0 is not counted as a size: five entries give 4, the sizes 1 to 4.
  int32_t sizeCount() const { return static_cast<int32_t>(file.pipeOuterDiameter.size()) - 1; }
  // Indexed directly, without the fallback of LargeView::sizeIndex, so p must be a valid entry.
  float outer(int32_t p) const { return file.pipeOuterDiameter[p]; }
  float wall(int32_t p) const { return file.pipeWall[p]; }
};

// The network and its steady state as the gathering reads them: sections and nodes in the
// network's order, which is the file's, and the lowest node looked for from supply point 1.
class LargeView {
 public:
  // REQUIRES: flow has a value for each section and pressure one for each node; the accessors
  // index them unchecked.
  LargeView(const LargeNetworkFile& file, const PipeNetwork& net, const std::vector<double>& flow,
            const std::vector<double>& pressure)
      : file_(file), net_(net), flow_(flow), pressure_(pressure) {}

  std::string headerLine(int i) const { return file_.headerLines[i]; }
  int16_t calcCode() const {
    // Kind 2 with variant 3 gives 23; the variant must stay a single digit for the JSON output to
    // get it back with % 10.
    return static_cast<int16_t>(10 * file_.networkKind + file_.calcVariant);
  }
  int16_t districtCountRead() const { return static_cast<int16_t>(file_.districtCountRead); }
  bool squared() const { return net_.squaredPressures; }
  float heldMinimum() const { return file_.minPressure; }
  // Not known to a --large calculation: all 0.
  NetworkResults::Gas gas() const { return {}; }
  SectionColumns columns() const { return SectionColumns::kWide; }

  int32_t sectionCount() const { return net_.sectionCount(); }
  HeldSection section(int32_t s) const {
    HeldSection row;
    // sectionStart holds a node index; nodeNumber turns it into the number used in the file.
    row.start = net_.nodeNumber[net_.sectionStart[s]];
    row.end = net_.nodeNumber[net_.sectionEnd[s]];
    row.length = net_.sectionLength[s];
    row.flow = static_cast<float>(flow_[s]);
    // Passed on in the form the network holds it; squared() tells the gathering which form that
    // is.
    row.startHeld = static_cast<float>(pressure_[net_.sectionStart[s]]);
    row.endHeld = static_cast<float>(pressure_[net_.sectionEnd[s]]);
    row.pipe = net_.sectionPipe[s];
    row.flag = file_.diameterFlag[s];
    row.givenPipe = file_.givenPipe[s];
    return row;
  }
  float outer(int32_t pipe) const { return file_.pipeOuterDiameter[sizeIndex(pipe)]; }
  float wall(int32_t pipe) const { return file_.pipeWall[sizeIndex(pipe)]; }

  int32_t nodeCount() const { return net_.nodeCount(); }
  int32_t nodeNumber(int32_t n) const { return net_.nodeNumber[n]; }
  double nodeHeld(int32_t n) const { return pressure_[n]; }
  // A node index, not a node number; without supply points the search begins at node 0.
  int32_t lowestStart() const { return net_.fixedNode.empty() ? 0 : net_.fixedNode[0]; }

  // Every supply point delivers the net flow out of its node; the first also its own load.
  std::vector<HeldSource> sources() const {
    std::vector<double> out(static_cast<std::size_t>(net_.nodeCount()), 0.0);
    for (int32_t s = 0; s < net_.sectionCount(); ++s) {
      // Flow is signed from start to end. A node that starts a section with flow 100 and ends one
      // with flow -20 sends out 100 + 20 = 120.
      out[net_.sectionStart[s]] += flow_[s];
      out[net_.sectionEnd[s]] -= flow_[s];
    }
    std::vector<HeldSource> r;
    for (std::size_t j = 0; j < net_.fixedNode.size(); ++j) {
      const int32_t n = net_.fixedNode[j];
      // With a load of 10 at the first supply point, an outflow of 120 becomes 130 delivered. Here
      // j counts supply points while n is a node index; a supply point beyond the list of limits
      // gets 0.
      const double delivered = out[n] + (j == 0 ? net_.nodeDemand[n] : 0.0);
      r.push_back({net_.nodeNumber[n], static_cast<float>(pressure_[n]),
                   static_cast<float>(delivered),
                   j < file_.sourceFlowLimit.size() ? file_.sourceFlowLimit[j] : 0.0f});
    }
    return r;
  }
  float totalFlow() const { return static_cast<float>(net_.totalFlow); }
  LargeSections metalSections() const { return {file_, net_}; }

 private:
  // A size the assortment does not hold reads entry 0, as the model's blocks would.
  std::size_t sizeIndex(int32_t pipe) const {
    // With six entries, sizes 0 to 5 stand for themselves, while -1 and 6 give 0. Entry 0 must
    // therefore exist.
    return pipe >= 0 && static_cast<std::size_t>(pipe) < file_.pipeOuterDiameter.size()
               ? static_cast<std::size_t>(pipe)
               : 0;
  }

  const LargeNetworkFile& file_;
  const PipeNetwork& net_;
  const std::vector<double>& flow_;
  const std::vector<double>& pressure_;
};

}  // namespace

NetworkResults gatherLargeResults(const LargeNetworkFile& file, const PipeNetwork& network,
                                  const std::vector<double>& flow,
                                  const std::vector<double>& pressure) {
  return gatherOver(LargeView(file, network, flow, pressure));
}

}  // namespace netcalc

#include "calc/precise/large_sizing.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <memory>

#include "calc/model/fatal.h"
#include "calc/model/messages.h"
#include "calc/model/network_model.h"
#include "calc/model/sweep_guard.h"
#include "calc/precise/node_laplacian.h"
#include "calc/solve/initial_pipes.h"

namespace netcalc {
namespace {

[[noreturn]] void sizingDiverges() { fatalText(kStatusDataFault, msg::kInitialSizingDiverges); }

// ---- The size-free flows ----------------------------------------------------------------

constexpr double kSecondaryLimitShare = 0.9;  // a secondary supply point's share of its limit
// The weight of a section is kept at least that of a flow of this share of the total: at
// zero potential difference the slope dq/du of q = (|du| / L)^8 vanishes (the law's own
// slope dL|q|^(1/8)/dq is infinite at q = 0), and the matrix would be singular.
constexpr double kSpreadFloorShare = 1e-9;
// No weight below this share of the largest (see Spread::weigh).
constexpr double kSpreadWeightSpan = 1e-12;
constexpr int kSpreadStepLimit = 500;
constexpr int kSpreadHalvings = 40;

struct Spread {
  const PipeNetwork& net;
  std::vector<char> held;       // the supply points: u fixed (0, or where a limit holds, the
                                // potential that holds it)
  std::vector<double> demand;   // m3/h taken at each free node
  std::vector<double> u, flow;  // potentials by node, flows by section
  std::unique_ptr<NodeLaplacian> laplacian;
  std::vector<double> weight;  // dq/du by section, floored

  double flowOf(int32_t s, const std::vector<double>& at) const {
    const double du = at[net.sectionStart[s]] - at[net.sectionEnd[s]];
    const double x = std::fabs(du) / net.sectionLength[s];
    const double x2 = x * x, x4 = x2 * x2;
    return std::copysign(x4 * x4, du);
  }
  // sum over sections of L (|du| / L)^9 / 9 + sum over free nodes of demand x u: convex,
  // its gradient at a free node is the node's imbalance (out - in + demand).
  double energy(const std::vector<double>& at) const {
    double sum = 0;
    for (int32_t s = 0; s < net.sectionCount(); ++s) {
      const double du = at[net.sectionStart[s]] - at[net.sectionEnd[s]];
      sum += std::fabs(du) * std::fabs(flowOf(s, at)) / 9.0;
    }
    for (int32_t n = 0; n < net.nodeCount(); ++n) {
      if (!held[n]) sum += demand[n] * at[n];
    }
    return sum;
  }
  // in - out - demand at every free node (0 at a held node) for the flows in `flow`.
  void imbalance(std::vector<double>& r) const {
    r.assign(static_cast<std::size_t>(net.nodeCount()), 0.0);
    for (int32_t n = 0; n < net.nodeCount(); ++n) r[n] = held[n] ? 0.0 : -demand[n];
    for (int32_t s = 0; s < net.sectionCount(); ++s) {
      r[net.sectionStart[s]] -= flow[s];
      r[net.sectionEnd[s]] += flow[s];
    }
    for (int32_t n = 0; n < net.nodeCount(); ++n) {
      if (held[n]) r[n] = 0.0;
    }
  }
  // Newton steps on the free nodes' potentials until every imbalance is below
  // kSpreadStopShare x total.
  void settle(double total);
  // The weights dq/du of the flows in `flow`.
  void weigh(double total);
};

void Spread::weigh(double total) {
  const double floorFlow = kSpreadFloorShare * total;
  weight.resize(flow.size());
  double heaviest = 0;
  for (int32_t s = 0; s < net.sectionCount(); ++s) {
    // dq/du = 8 |q| / |du|, as 8 |q|^(7/8) / L.
    const double q = std::max(std::fabs(flow[s]), floorFlow);
    weight[s] = 8.0 * q / (std::sqrt(std::sqrt(std::sqrt(q))) * net.sectionLength[s]);
    heaviest = std::max(heaviest, weight[s]);
  }
  // Far from the solution (the first steps on a large town, whose start sends 10^20 m3/h
  // through a few sections) the weights span more than the 16 digits of a double, and the
  // factorisation meets a pivot that cancels to 0. Any positive weights give a step that
  // lowers the energy; these keep it factorisable.
  const double lightest = kSpreadWeightSpan * heaviest;
  for (double& w : weight) w = std::max(w, lightest);
}

void Spread::settle(double total) {
  const int32_t sections = net.sectionCount();
  if (!laplacian) laplacian = std::make_unique<NodeLaplacian>(net, held);
  std::vector<double> r, trial;
  Eigen::VectorXd rhs(laplacian->rows());
  flow.resize(static_cast<std::size_t>(sections));
  for (int step = 0;; ++step) {
    // Its steps are bounded by a count, not by a guard of their state: the run's watch is
    // asked its clock after every one all the same, so that it may end a search that runs
    // too long (sweep_guard.h).
    if (SweepWatch* watch = sweepWatch()) watch->seconds();
    for (int32_t s = 0; s < sections; ++s) flow[s] = flowOf(s, u);
    imbalance(r);
    double largest = 0;
    for (double x : r) largest = std::max(largest, std::fabs(x));
    if (!std::isfinite(largest)) sizingDiverges();
    if (largest < kSpreadStopShare * total) return;
    if (step == kSpreadStepLimit) sizingDiverges();
    weigh(total);
    if (!laplacian->factorise(weight)) sizingDiverges();
    for (int32_t n = 0; n < net.nodeCount(); ++n) {
      if (laplacian->row(n) >= 0) rhs[laplacian->row(n)] = r[n];
    }
    const Eigen::VectorXd delta = laplacian->solve(rhs);
    // Newton steps on the convex energy, halved while they do not lower it.
    const double before = energy(u);
    double t = 1.0;
    trial = u;
    for (int k = 0;; ++k) {
      for (int32_t n = 0; n < net.nodeCount(); ++n) {
        if (laplacian->row(n) >= 0) trial[n] = u[n] + t * delta[laplacian->row(n)];
      }
      if (k == kSpreadHalvings || energy(trial) <= before) break;
      t *= 0.5;
    }
    u.swap(trial);
  }
}

}  // namespace

TreeOrder treeOrder(const PipeNetwork& net) {
  TreeOrder order;
  const int32_t nodes = net.nodeCount();
  const int32_t sections = net.sectionCount();
  const NodeIncidence at = nodeIncidence(net);
  order.number.assign(static_cast<std::size_t>(nodes), -1);
  order.rank.assign(static_cast<std::size_t>(sections), -1);
  order.node.reserve(static_cast<std::size_t>(nodes));
  order.treeSection.reserve(static_cast<std::size_t>(nodes));
  const int32_t root = net.fixedNode[0];
  order.number[root] = 0;
  order.node.push_back(root);
  order.treeSection.push_back(-1);
  for (std::size_t k = 0; k < order.node.size(); ++k) {
    const int32_t n = order.node[k];
    for (int32_t j = at.first[n]; j < at.first[n + 1]; ++j) {
      const int32_t s = at.sections[j];
      const int32_t o = otherEnd(net, s, n);
      if (order.number[o] >= 0) continue;
      order.number[o] = static_cast<int32_t>(order.node.size());
      order.rank[s] = order.number[o];
      order.node.push_back(o);
      order.treeSection.push_back(s);
    }
  }
  int32_t next = nodes;
  for (int32_t s = 0; s < sections; ++s) {
    if (order.rank[s] < 0) order.rank[s] = next++;
  }
  order.sections = at;
  for (int32_t n = 0; n < nodes; ++n) {
    std::sort(order.sections.sections.begin() + at.first[n],
              order.sections.sections.begin() + at.first[n + 1],
              [&](int32_t x, int32_t y) { return order.rank[x] < order.rank[y]; });
  }
  return order;
}

std::vector<double> spreadInitialFlows(const PipeNetwork& net, const TreeOrder& order,
                                       const std::vector<float>& sourceFlowLimit) {
  const int32_t nodes = net.nodeCount();
  Spread spread{
      net, std::vector<char>(static_cast<std::size_t>(nodes), 0), net.nodeDemand, {}, {}, nullptr,
      {}};
  for (int32_t n : net.fixedNode) spread.held[n] = 1;
  const double total = net.totalFlow > 0 ? net.totalFlow : 1.0;

  // Start: every load served along a forest grown breadth first from all the supply
  // points at once, the potentials falling from 0 by L |q|^(1/8) along it; only the sections
  // between its trees carry flow at first beyond that.
  const NodeIncidence at = nodeIncidence(net);
  std::vector<int32_t> reached(net.fixedNode.begin(), net.fixedNode.end());
  std::vector<int32_t> parentSection(static_cast<std::size_t>(nodes), -1);
  std::vector<char> seen(spread.held);
  for (std::size_t k = 0; k < reached.size(); ++k) {
    const int32_t n = reached[k];
    for (int32_t j = at.first[n]; j < at.first[n + 1]; ++j) {
      const int32_t o = otherEnd(net, at.sections[j], n);
      if (seen[o]) continue;
      seen[o] = 1;
      parentSection[o] = at.sections[j];
      reached.push_back(o);
    }
  }
  std::vector<double> below(static_cast<std::size_t>(nodes), 0.0);
  for (int32_t n = 0; n < nodes; ++n) below[n] = spread.held[n] ? 0.0 : net.nodeDemand[n];
  for (std::size_t k = reached.size(); k-- > net.fixedNode.size();) {
    const int32_t n = reached[k];
    below[otherEnd(net, parentSection[n], n)] += below[n];
  }
  spread.u.assign(static_cast<std::size_t>(nodes), 0.0);
  for (std::size_t k = net.fixedNode.size(); k < reached.size(); ++k) {
    const int32_t n = reached[k], s = parentSection[n];
    const double fall = net.sectionLength[s] * std::sqrt(std::sqrt(std::sqrt(std::fabs(below[n]))));
    spread.u[n] = spread.u[otherEnd(net, s, n)] - std::copysign(fall, below[n]);
  }

  // The limit of a secondary supply point holds the flow of its tree section (the last of
  // its path from supply point 1) at -limit at the least: a supply point whose section would
  // carry more back towards supply point 1 stands at the potential u < 0 at which it carries
  // exactly that (its path sum then does not vanish); one whose potential would come out at
  // 0 or above stands at 0 again. The potentials of the held ones follow by Newton steps on
  // those flows, whose slopes come from the network's linearisation (one solve per held one).
  const std::size_t sources = net.fixedNode.size();
  std::vector<char> limited(sources, 0);
  std::vector<int32_t> section(sources, -1), parent(sources, -1);
  std::vector<double> limit(sources, 0.0);
  for (std::size_t j = 1; j < sources; ++j) {
    const int32_t n = net.fixedNode[j];
    section[j] = order.treeSection[order.number[n]];
    if (section[j] >= 0) parent[j] = otherEnd(net, section[j], n);
    limit[j] = static_cast<float>(sourceFlowLimit[j] * kSecondaryLimitShare);
  }
  // Flow of the tree section of source j towards its node.
  auto towards = [&](std::size_t j) {
    return net.sectionEnd[section[j]] == net.fixedNode[j] ? spread.flow[section[j]]
                                                          : -spread.flow[section[j]];
  };
  for (int round = 0;; ++round) {
    if (round == kSpreadStepLimit) sizingDiverges();
    spread.settle(total);
    bool changed = false;
    std::vector<std::size_t> held;
    double worst = 0;
    for (std::size_t j = 1; j < sources; ++j) {
      const int32_t n = net.fixedNode[j];
      if (section[j] < 0) continue;  // at supply point 1's own node
      if (!limited[j] && towards(j) < -limit[j] - kSpreadStopShare * total) {
        limited[j] = 1;
        changed = true;
      } else if (limited[j] && spread.u[n] >= 0) {
        limited[j] = 0;
        spread.u[n] = 0;
        changed = true;
      }
      if (limited[j]) {
        held.push_back(j);
        worst = std::max(worst, std::fabs(towards(j) + limit[j]));
      }
    }
    if (!changed && worst < kSpreadStopShare * total) return spread.flow;
    if (held.empty()) continue;
    // d(flow of section of j) / d(u of held i) = w (du_parent/du_i - [i = j]); du/du_i over
    // the free nodes from L x = (the weights joining node i to them).
    spread.weigh(total);
    NodeLaplacian& lap = *spread.laplacian;
    if (!lap.factorise(spread.weight)) sizingDiverges();
    const std::size_t count = held.size();
    Eigen::MatrixXd slope(count, count);
    Eigen::VectorXd gap(count);
    for (std::size_t c = 0; c < count; ++c) {
      const int32_t from = net.fixedNode[held[c]];
      Eigen::VectorXd pull = Eigen::VectorXd::Zero(lap.rows());
      for (int32_t s = 0; s < net.sectionCount(); ++s) {
        const int32_t a = net.sectionStart[s], b = net.sectionEnd[s];
        if (a == from && lap.row(b) >= 0) pull[lap.row(b)] += spread.weight[s];
        if (b == from && lap.row(a) >= 0) pull[lap.row(a)] += spread.weight[s];
      }
      const Eigen::VectorXd x = lap.solve(pull);
      for (std::size_t k = 0; k < count; ++k) {
        const std::size_t j = held[k];
        const int32_t p = parent[j];
        const double moves = lap.row(p) >= 0 ? x[lap.row(p)] : (p == from ? 1.0 : 0.0);
        slope(static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(c)) =
            spread.weight[section[j]] * (moves - (k == c ? 1.0 : 0.0));
      }
    }
    for (std::size_t k = 0; k < count; ++k) {
      gap[static_cast<Eigen::Index>(k)] = towards(held[k]) + limit[held[k]];
    }
    const Eigen::VectorXd step = slope.partialPivLu().solve(-gap);
    for (std::size_t k = 0; k < count; ++k) {
      const int32_t n = net.fixedNode[held[k]];
      spread.u[n] += step[static_cast<Eigen::Index>(k)];
      if (!std::isfinite(spread.u[n])) sizingDiverges();
    }
  }
}

// ---- The least-metal sizes --------------------------------------------------------------

namespace {

constexpr long kSweepBound = 1000000;

}  // namespace

std::vector<int32_t> chooseLargeInitialSizes(const PipeNetwork& net, const TreeOrder& order,
                                             const LargeNetworkFile& file,
                                             const std::vector<double>& flow) {
  const int32_t nodes = net.nodeCount();
  const int32_t sections = net.sectionCount();
  const PowerLaw law = powerLawFor(net.squaredPressures ? kMediumHighPressure : kPathLoads);
  std::vector<float> factor(static_cast<std::size_t>(sections));
  for (int32_t s = 0; s < sections; ++s) {
    factor[s] = metalFactor(law, net.sectionLength[s], static_cast<float>(flow[s]));
  }
  const float p0 = static_cast<float>(net.fixedPressure[0]);

  // Potentials along the tree, then scaled between 0.98 x Pmin and P0.
  std::vector<float> potential(static_cast<std::size_t>(nodes), 0.0f);
  potential[order.node[0]] = p0;
  float lowest = p0, highest = p0;
  for (int32_t k = 1; k < nodes; ++k) {
    const int32_t n = order.node[k], s = order.treeSection[k];
    const int32_t parent = otherEnd(net, s, n);
    const float q = static_cast<float>(net.sectionStart[s] == parent ? flow[s] : -flow[s]);
    const double drop = static_cast<double>(net.sectionLength[s]) *
                        std::sqrt(std::sqrt(std::sqrt(std::fabs(static_cast<double>(q)))));
    const double signedDrop = q > 0 ? drop : (q < 0 ? -drop : 0.0);
    potential[n] = static_cast<float>(static_cast<double>(potential[parent]) - signedDrop);
    if (!std::isfinite(potential[n])) sizingDiverges();
    lowest = std::min(lowest, potential[n]);
    highest = std::max(highest, potential[n]);
  }
  if (highest > lowest) {
    const double target = kPotentialTargetShare * file.minPressure;
    const float scale = static_cast<float>((static_cast<double>(p0) - target) /
                                           (static_cast<double>(highest) - lowest));
    for (int32_t k = 1; k < nodes; ++k) {
      const int32_t n = order.node[k];
      potential[n] =
          static_cast<float>((static_cast<double>(potential[n]) - lowest) * scale + target);
    }
  }

  // Classification by increasing number; only interior nodes keep their entries.
  const float pinnedLow = static_cast<float>(kPotentialTargetShare * file.minPressure);
  std::vector<PotentialEntry> list;
  list.reserve(static_cast<std::size_t>(2) * static_cast<std::size_t>(sections));
  std::vector<int32_t> count(static_cast<std::size_t>(nodes), 0);
  const NodeIncidence& at = order.sections;
  for (int32_t k = 1; k < nodes; ++k) {
    const int32_t n = order.node[k];
    const std::size_t start = list.size();
    float lowestHigher = kNoHigherNeighbour, highestLower = 0.0f;
    for (int32_t j = at.first[n]; j < at.first[n + 1]; ++j) {
      const int32_t s = at.sections[j];
      const int32_t o = otherEnd(net, s, n);
      list.push_back({s, o, factor[s]});
      if (potential[o] > potential[n]) {
        lowestHigher = std::min(lowestHigher, potential[o]);
      } else if (potential[o] > highestLower) {
        highestLower = potential[o];
      }
    }
    if (lowestHigher == kNoHigherNeighbour) {
      potential[n] = p0;
      list.resize(start);
    } else if (highestLower == 0.0f) {
      potential[n] = pinnedLow;
      list.resize(start);
    }
    count[k] = static_cast<int32_t>(list.size() - start);
  }

  // Least-metal sweeps over the interior nodes, from the last number down.
  const float sweepTolerance =
      static_cast<float>(kSweepShare * (static_cast<double>(p0) - file.minPressure));
  const float nodeTolerance = static_cast<float>(kNodeShare * sweepTolerance);
  SweepGuard guard(msg::kInitialSizingDiverges, kSweepBound, msg::kInitialFlowsProgress);
  long steps = 0;
  for (;;) {
    float largest = 0.0f;
    std::size_t end = list.size();
    for (int32_t k = nodes - 1; k >= 1; --k) {
      if (count[k] == 0) continue;
      end -= static_cast<std::size_t>(count[k]);
      const int32_t n = order.node[k];
      const float value = settleNodePotential(law, &list[end], count[k], potential.data(),
                                              potential[n], nodeTolerance, steps);
      const float change = static_cast<float>(std::fabs(static_cast<double>(value) - potential[n]));
      largest = std::max(largest, change);
      potential[n] = value;
    }
    if (!(largest > sweepTolerance)) break;
    guard.afterSweep({stateBytes(potential.data(), potential.size())}, largest);
  }

  // The nearest size of every section, by its base code.
  const int32_t sizeCount = static_cast<int32_t>(net.innerDiameter.size()) - 1;
  float lengthSum = 0.0f;
  for (int32_t s = 0; s < sections; ++s) {
    lengthSum = static_cast<float>(static_cast<double>(lengthSum) + net.sectionLength[s]);
  }
  // The model counts its sections from 2 to lastSection = sections + 1.
  const float shortLength = static_cast<float>(static_cast<double>(lengthSum) /
                                               (3.0 * (static_cast<double>(sections) + 1)));
  std::vector<int32_t> size(static_cast<std::size_t>(sections));
  for (int32_t s = 0; s < sections; ++s) {
    float e = static_cast<float>(net.sectionLength[s]);
    if (e < shortLength) e = static_cast<float>(std::sqrt(static_cast<double>(e) * shortLength));
    const double difference = std::fabs(static_cast<double>(potential[net.sectionStart[s]]) -
                                        potential[net.sectionEnd[s]]);
    int32_t p = 1;
    if (difference != 0) {
      const float required =
          static_cast<float>(static_cast<double>(factor[s]) / e /
                             std::pow(difference, static_cast<double>(law.sizeExponent)));
      p = nearestPipeSize(net.innerDiameter.data(), sizeCount, required);
    }
    switch (baseCode(file.diameterFlag[s])) {
      case kNewSection:
        size[s] = std::max(p, file.givenPipe[s]);
        break;
      case kExistingUnusable:
        size[s] = p;
        break;
      default:
        size[s] = file.givenPipe[s];
        break;
    }
  }
  return size;
}

}  // namespace netcalc

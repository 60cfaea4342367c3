#include "calc/precise/large_sizing.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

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
// Rounds of the limit loop, each a settling of the flows for the bound supply points'
// potentials of the round: a network that needs more ends the run.
constexpr int kSpreadRoundLimit = 100;
constexpr int kSpreadHalvings = 40;
// While the bound supply points' conditions are far from met, a round settles the flows
// only to this share of the total flow, or to a hundredth of the largest excess of a bound
// section if that is less (a Newton step of the bound potentials needs no more); the last
// round settles them to kSpreadStopShare.
constexpr double kLooseSpreadShare = 1e-3;
constexpr int kTrialStepLimit = 60;
// The search for the share of the free nodes' answer to a move of the bound potentials:
// shares from 0 to kAnswerReach, narrowed kAnswerSearches times by a third (the energy is
// convex along it).
constexpr double kAnswerReach = 1.5;
constexpr int kAnswerSearches = 24;
// Most doublings of a Newton step that keeps lowering the energy. Far from the solution, on
// the side of too large potential differences, q = (|du| / L)^8 makes a Newton step cover
// only about an eighth of the way.
constexpr int kSpreadStretches = 4;

struct Spread {
  // A secondary supply point whose limit binds: its node stands at the potential that
  // holds its tree section at the limit, du = L x limit^(1/8) above the section's other
  // end (a condition linear in the potentials).
  struct Bound {
    int32_t node;     // the supply point's node
    int32_t section;  // its tree section
    int32_t parent;   // the section's other end
    double limit;     // m3/h the section carries away from the node
    double rise;      // L x limit^(1/8)
  };

  Spread(const PipeNetwork& network, std::vector<char> heldNodes)
      : net(network), held(std::move(heldNodes)), demand(network.nodeDemand) {}

  const PipeNetwork& net;
  std::vector<char> held;       // the supply points: u fixed, at 0 or bound (see Bound)
  std::vector<double> demand;   // m3/h taken at each free node
  std::vector<double> u, flow;  // potentials by node, flows by section
  std::unique_ptr<NodeLaplacian> laplacian;
  std::vector<double> weight;  // dq/du by section, floored
  double total = 1;
  SpreadStats* stats = nullptr;

  double flowOf(int32_t s, const std::vector<double>& at) const {
    const double du = at[net.sectionStart[s]] - at[net.sectionEnd[s]];
    const double x = std::fabs(du) / net.sectionLength[s];
    const double x2 = x * x, x4 = x2 * x2;
    return std::copysign(x4 * x4, du);
  }
  // The flow of the bound supply point's tree section into its node.
  double towards(const Bound& b) const {
    return net.sectionEnd[b.section] == b.node ? flow[b.section] : -flow[b.section];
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
  // Newton steps on the free nodes' potentials, the supply points' held, until every
  // imbalance is below share x total, in at most `steps` steps; false when they do not
  // settle in that many or the flows are no longer finite. Leaves the factorisation of the
  // weights of its last step.
  bool settle(double share, int steps);
  // The weights dq/du of the flows in `flow`.
  void weigh();
  // A share `scale` of the Newton step of the bound supply points' potentials on their
  // conditions, with the free nodes' answer to it to first order (the linearisation of
  // settle's last step) as far as it lowers the energy; no bound potential is moved above 0.
  void moveBound(const std::vector<Bound>& bound, double scale);
  // The sum of the squares of the bound conditions' gaps (potential differences).
  double boundGap(const std::vector<Bound>& bound) const {
    double sum = 0;
    for (const Bound& b : bound) {
      const double gap = b.rise - (u[b.node] - u[b.parent]);
      sum += gap * gap;
    }
    return sum;
  }
};

void Spread::weigh() {
  const double floorFlow = kSpreadFloorShare * total;
  weight.resize(flow.size());
  double heaviest = 0;
  for (int32_t s = 0; s < net.sectionCount(); ++s) {
    // dq/du = 8 |q| / |du|, as 8 |q|^(7/8) / L.
    const double q = std::max(std::fabs(flow[s]), floorFlow);
    weight[s] = 8.0 * q / (std::sqrt(std::sqrt(std::sqrt(q))) * net.sectionLength[s]);
    heaviest = std::max(heaviest, weight[s]);
  }
  // Far from the solution (a start that sends 10^20 m3/h through a few sections) the
  // weights span more than the 16 digits of a double, and the factorisation meets a pivot
  // that cancels to 0. Any positive weights give a step that lowers the energy; these keep
  // it factorisable.
  const double lightest = kSpreadWeightSpan * heaviest;
  for (double& w : weight) w = std::max(w, lightest);
}

bool Spread::settle(double share, int steps) {
  const int32_t sections = net.sectionCount();
  const int32_t nodes = net.nodeCount();
  if (!laplacian) laplacian = std::make_unique<NodeLaplacian>(net, held);
  NodeLaplacian& lap = *laplacian;
  std::vector<double> r, trial, further;
  Eigen::VectorXd rhs(lap.rows());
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
    if (!std::isfinite(largest)) return false;
    // A round that starts settled still factorises once, for moveBound.
    if (largest < share * total && step > 0) return true;
    if (step == steps) return false;
    weigh();
    if (!lap.factorise(weight)) return false;
    if (largest < share * total) return true;
    if (stats) ++stats->newtonSteps;
    for (int32_t n = 0; n < nodes; ++n) {
      if (lap.row(n) >= 0) rhs[lap.row(n)] = r[n];
    }
    const Eigen::VectorXd delta = lap.solve(rhs);
    auto move = [&](double t, std::vector<double>& to) {
      to = u;
      for (int32_t n = 0; n < nodes; ++n) {
        if (lap.row(n) >= 0) to[n] += t * delta[lap.row(n)];
      }
    };
    // The Newton step on the convex energy, doubled while that lowers it further, else
    // halved until it lowers it (taken as it stands after kSpreadHalvings halvings).
    const double before = energy(u);
    double t = 1.0;
    move(t, trial);
    double reached = energy(trial);
    if (reached < before) {
      for (int k = 0; k < kSpreadStretches; ++k) {
        move(2 * t, further);
        const double lower = energy(further);
        if (!(lower < reached)) break;
        t *= 2;
        reached = lower;
        trial.swap(further);
      }
    } else {
      for (int k = 0; k < kSpreadHalvings && !(reached <= before); ++k) {
        t *= 0.5;
        move(t, trial);
        reached = energy(trial);
      }
    }
    u.swap(trial);
  }
}

// The bound potentials v and the free ones x answer L dx = B dv (B: the weights joining a
// free node to a bound supply point's node), so dx = (L^-1 B) dv, one solve for each bound
// supply point; their conditions v_j - x_parent(j) = rise_j then give a dense system of
// their count for dv.
void Spread::moveBound(const std::vector<Bound>& bound, double scale) {
  NodeLaplacian& lap = *laplacian;
  const int32_t sections = net.sectionCount();
  const Eigen::Index count = static_cast<Eigen::Index>(bound.size());
  std::vector<Eigen::VectorXd> response;
  response.reserve(bound.size());
  for (const Bound& b : bound) {
    Eigen::VectorXd pull = Eigen::VectorXd::Zero(lap.rows());
    for (int32_t s = 0; s < sections; ++s) {
      const int32_t x = net.sectionStart[s], y = net.sectionEnd[s];
      if (x == b.node && lap.row(y) >= 0) pull[lap.row(y)] += weight[s];
      if (y == b.node && lap.row(x) >= 0) pull[lap.row(x)] += weight[s];
    }
    response.push_back(lap.solve(pull));
  }
  Eigen::MatrixXd slope(count, count);
  Eigen::VectorXd gap(count);
  for (Eigen::Index k = 0; k < count; ++k) {
    const Bound& b = bound[static_cast<std::size_t>(k)];
    const int32_t row = lap.row(b.parent);
    for (Eigen::Index c = 0; c < count; ++c) {
      const double moves = row >= 0 ? response[static_cast<std::size_t>(c)][row]
                                    : (b.parent == bound[static_cast<std::size_t>(c)].node);
      slope(k, c) = (k == c ? 1.0 : 0.0) - moves;
    }
    gap[k] = b.rise - (u[b.node] - u[b.parent]);
  }
  const Eigen::VectorXd dv = scale * slope.partialPivLu().solve(gap);
  // No bound potential above 0, where the supply point would stand freed.
  Eigen::VectorXd answer = Eigen::VectorXd::Zero(lap.rows());
  for (Eigen::Index c = 0; c < count; ++c) {
    const int32_t node = bound[static_cast<std::size_t>(c)].node;
    const double move = std::min(dv[c], -u[node]);
    if (!std::isfinite(move)) sizingDiverges();
    answer += response[static_cast<std::size_t>(c)] * move;
    u[node] += move;
  }
  // The free nodes follow by the share of their first-order answer that gives the least
  // energy at the new bound potentials: taken whole, q = (|du| / L)^8 turns the answer's
  // error on sections of little fall into flows of many times the total.
  const std::vector<double> from = u;
  std::vector<double> at;
  auto energyAt = [&](double share) {
    at = from;
    for (int32_t n = 0; n < net.nodeCount(); ++n) {
      if (lap.row(n) >= 0) at[n] += share * answer[lap.row(n)];
    }
    return energy(at);
  };
  double low = 0, high = kAnswerReach;
  for (int k = 0; k < kAnswerSearches; ++k) {
    const double a = low + (high - low) / 3, b = high - (high - low) / 3;
    if (energyAt(a) < energyAt(b)) {
      high = b;
    } else {
      low = a;
    }
  }
  energyAt(0.5 * (low + high));
  u.swap(at);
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
                                       const std::vector<float>& sourceFlowLimit,
                                       SpreadStats* stats) {
  const int32_t nodes = net.nodeCount();
  std::vector<char> held(static_cast<std::size_t>(nodes), 0);
  for (int32_t n : net.fixedNode) held[n] = 1;
  Spread spread(net, std::move(held));
  spread.total = net.totalFlow > 0 ? net.totalFlow : 1.0;
  spread.stats = stats;
  if (stats) *stats = {};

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
  std::vector<double>& u = spread.u;
  u.assign(static_cast<std::size_t>(nodes), 0.0);
  for (std::size_t k = net.fixedNode.size(); k < reached.size(); ++k) {
    const int32_t n = reached[k], s = parentSection[n];
    const double fall = net.sectionLength[s] * std::sqrt(std::sqrt(std::sqrt(std::fabs(below[n]))));
    u[n] = u[otherEnd(net, s, n)] - std::copysign(fall, below[n]);
  }
  // The sections between the trees may carry many times the total at that start. The
  // energy along the ray a x u is a^9 x (its sections' part) + a x (its loads' part): the
  // start is scaled to its least.
  {
    double sections = 0, loads = 0;
    for (int32_t s = 0; s < net.sectionCount(); ++s) {
      const double du = u[net.sectionStart[s]] - u[net.sectionEnd[s]];
      sections += std::fabs(du) * std::fabs(spread.flowOf(s, u)) / 9.0;
    }
    for (int32_t n = 0; n < nodes; ++n) {
      if (!spread.held[n]) loads += net.nodeDemand[n] * u[n];
    }
    if (sections > 0 && loads < 0 && std::isfinite(sections)) {
      const double scale = std::sqrt(std::sqrt(std::sqrt(-loads / (9.0 * sections))));
      if (std::isfinite(scale) && scale > 0) {
        for (double& x : u) x *= scale;
      }
    }
  }

  // The limit of a secondary supply point holds the flow of its tree section (the last of
  // its path from supply point 1) at -limit at the least: a supply point whose section would
  // carry more back towards supply point 1 is bound, and stands at the potential u < 0 at
  // which it carries exactly that (its path sum then does not vanish); a bound one whose
  // potential comes back to 0 with its section within the limit is freed. Each round settles
  // the flows for the bound potentials of the round, from where the last one left them,
  // then moves those potentials by a Newton step.
  const std::size_t sources = net.fixedNode.size();
  std::vector<char> isBound(sources, 0);
  std::vector<Spread::Bound> candidate(sources, {-1, -1, -1, 0.0, 0.0});
  for (std::size_t j = 1; j < sources; ++j) {
    const int32_t n = net.fixedNode[j];
    const int32_t s = order.treeSection[order.number[n]];
    if (s < 0) continue;  // at supply point 1's own node
    const double limit = static_cast<float>(sourceFlowLimit[j] * kSecondaryLimitShare);
    const double rise = net.sectionLength[s] * std::sqrt(std::sqrt(std::sqrt(limit)));
    candidate[j] = {n, s, otherEnd(net, s, n), limit, rise};
  }
  // The Newton steps of the bound potentials are halved while the settled state they lead
  // to does not lower the gaps of the conditions (it is then taken back), and grow again
  // to whole steps as they succeed: far from the solution q = (|du| / L)^8 makes the
  // linearisation foresee moves many times too long.
  std::vector<Spread::Bound> bound;
  std::vector<double> kept;  // the potentials before the last step
  double keptGap = 0, scale = 1.0, share = kLooseSpreadShare;
  for (int round = 0;; ++round) {
    if (round == kSpreadRoundLimit) sizingDiverges();
    if (stats) ++stats->rounds;
    // A step of the bound potentials that does not settle within kTrialStepLimit steps is
    // taken back like one that does not lower the gaps.
    const bool trial = !kept.empty();
    const bool settles = spread.settle(share, trial ? kTrialStepLimit : kSpreadStepLimit);
    if (!settles && !trial) sizingDiverges();
    const double settledTo = share;
    if (trial) {
      if (!settles || !(spread.boundGap(bound) < keptGap)) {
        u = kept;
        kept.clear();
        scale *= 0.5;
        continue;
      }
      scale = std::min(1.0, 2.0 * scale);
    }
    bool changed = false;
    double worst = 0;
    for (std::size_t j = 1; j < sources; ++j) {
      const Spread::Bound& c = candidate[j];
      if (c.section < 0) continue;
      const double excess = spread.towards(c) + c.limit;
      if (!isBound[j] && excess < -settledTo * spread.total) {
        isBound[j] = 1;
        changed = true;
      } else if (isBound[j] && u[c.node] >= 0 && excess >= 0) {
        // Back at 0 with its section within the limit: the limit does not bind.
        isBound[j] = 0;
        changed = true;
      } else if (isBound[j]) {
        worst = std::max(worst, std::fabs(excess) / spread.total);
      }
    }
    share = std::clamp(0.01 * worst, kSpreadStopShare, kLooseSpreadShare);
    if (!changed && worst < kSpreadStopShare) {
      if (settledTo == kSpreadStopShare) return spread.flow;
      share = kSpreadStopShare;  // settle once more, to the full tolerance
      kept.clear();
      continue;
    }
    if (changed) {
      bound.clear();
      for (std::size_t j = 1; j < sources; ++j) {
        if (isBound[j]) bound.push_back(candidate[j]);
      }
      scale = 1.0;
    }
    kept.clear();
    if (bound.empty()) continue;
    kept = u;
    keptGap = spread.boundGap(bound);
    spread.moveBound(bound, scale);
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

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
// Far from the solution the floor is also this share of the largest node imbalance. A
// section that carries next to nothing has a slope next to 0, and the Newton step sends an
// imbalance across it by a potential difference that its law would answer with a flow
// many powers of ten too large (q grows as du^8): on the town of 10^5 sections, binding two
// supply points starves their zones, whose feed crosses such sections, and every step was
// cut to 1/128 or less. Weighed as if they carried a thousandth of the imbalance, they
// take steps of their law's size; near the solution this floor falls below the first.
constexpr double kSpreadFloorOfImbalance = 1e-3;
// No weight below this share of the largest (see Spread::weigh).
constexpr double kSpreadWeightSpan = 1e-12;
constexpr int kSpreadStepLimit = 500;
// Rounds of the limit loop: each settles the flows for one set of bound supply points and
// then binds the supply points whose sections carry more than their limits and frees the
// bound ones that would stand above 0. A network that needs more ends the run.
constexpr int kSpreadRoundLimit = 30;
constexpr int kSpreadHalvings = 40;
// While the bound set may still change, a round settles the flows only to this share of the
// total flow; the last round settles them to kSpreadStopShare.
constexpr double kLooseSpreadShare = 1e-3;
// Most doublings of a Newton step that keeps lowering the energy. Far from the solution, on
// the side of too large potential differences, q = (|du| / L)^8 makes a Newton step cover
// only about an eighth of the way.
constexpr int kSpreadStretches = 4;
// Halvings of a joint step of the free and the bound potentials (Spread::jointStep): while
// the free nodes' imbalances outweigh the bound sections' excesses, a joint step must be
// taken at least half, or the free ones take a step of the energy alone; then down to
// 2^-15 of it before the bound potentials are set where their conditions hold.
constexpr int kJointHalvingsFar = 2;
constexpr int kJointHalvingsNear = 16;

struct Spread {
  // A secondary supply point whose limit binds: its node stands at the potential that
  // holds its tree section at the limit, du = L x limit^(1/8) above the section's other
  // end (a condition linear in the potentials). Its section then carries exactly the limit
  // into the other end, whatever the potentials do, and drops out of the Newton matrix; the
  // node's other sections see it at that potential.
  struct Bound {
    int32_t node;     // the supply point's node
    int32_t section;  // its tree section
    int32_t parent;   // the section's other end (a smaller tree number)
    double limit;     // m3/h the section carries away from the node
    double rise;      // L x limit^(1/8)
  };

  Spread(const PipeNetwork& network, std::vector<char> heldNodes)
      : net(network),
        held(std::move(heldNodes)),
        demand(network.nodeDemand),
        boundSection(static_cast<std::size_t>(network.sectionCount()), 0),
        incidence(nodeIncidence(network)) {}

  const PipeNetwork& net;
  std::vector<char> held;       // the supply points: u fixed, at 0 or bound (see Bound)
  std::vector<double> demand;   // m3/h taken at each free node
  std::vector<double> u, flow;  // potentials by node, flows by section
  std::vector<Bound> bound;     // in increasing tree number of their nodes
  std::vector<char> boundSection;
  NodeIncidence incidence;
  std::unique_ptr<NodeLaplacian> laplacian;
  std::vector<double> weight;  // dq/du by section, floored; 0 for a bound section
  double total = 1;
  double imbalanceNow = 0;  // the largest free node's imbalance where the weights are taken
  SpreadStats* stats = nullptr;

  double flowOf(int32_t s, const std::vector<double>& at) const {
    const double du = at[net.sectionStart[s]] - at[net.sectionEnd[s]];
    const double x = std::fabs(du) / net.sectionLength[s];
    const double x2 = x * x, x4 = x2 * x2;
    return std::copysign(x4 * x4, du);
  }
  // The flow of a supply point's tree section from its node towards the section's other end.
  double away(const Bound& b) const {
    return net.sectionStart[b.section] == b.node ? flow[b.section] : -flow[b.section];
  }
  void setBound(std::vector<Bound> to) {
    for (const Bound& b : bound) boundSection[b.section] = 0;
    bound = std::move(to);
    for (const Bound& b : bound) {
      boundSection[b.section] = 1;
      u[b.node] = u[b.parent] + b.rise;
    }
  }
  // The flows of the potentials in `u`, a bound section's exactly its limit.
  void flows() {
    flow.resize(static_cast<std::size_t>(net.sectionCount()));
    for (int32_t s = 0; s < net.sectionCount(); ++s) flow[s] = flowOf(s, u);
    for (const Bound& b : bound) {
      flow[b.section] = net.sectionStart[b.section] == b.node ? b.limit : -b.limit;
    }
  }
  // sum over the sections but the bound ones of L (|du| / L)^9 / 9, plus sum over free nodes
  // of (demand - what bound sections bring) x u: for the held nodes' potentials as they
  // stand, convex in the free ones, its gradient at a free node the node's imbalance
  // (out - in + demand).
  double energy(const std::vector<double>& at) const {
    double sum = 0;
    for (int32_t s = 0; s < net.sectionCount(); ++s) {
      if (boundSection[s]) continue;
      const double du = at[net.sectionStart[s]] - at[net.sectionEnd[s]];
      sum += std::fabs(du) * std::fabs(flowOf(s, at)) / 9.0;
    }
    for (int32_t n = 0; n < net.nodeCount(); ++n) {
      if (!held[n]) sum += demand[n] * at[n];
    }
    for (const Bound& b : bound) {
      if (!held[b.parent]) sum -= b.limit * at[b.parent];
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
  // Newton steps on the potentials, until every free node's imbalance and every bound
  // section's excess over its limit are below share x total, in at most `steps` steps;
  // false when they do not settle in that many or the flows are no longer finite. With
  // bound supply points, a step is a joint one (jointStep) where that is taken, else one
  // of the free nodes on the energy with the bound potentials as they stand.
  bool settle(double share, int steps);
  // The weights dq/du of the flows in `flow`.
  void weigh();
  // The joint Newton step from `u` with the factorisation of the weights in `weight`, taken
  // whole or halved up to `halvings` - 1 times while the natural monotonicity test fails:
  // the potentials it reaches in `to`; false when no share of it passes.
  bool jointMove(std::vector<double>& to, int halvings);
  // The columns of Z and the factorised matrix of the bound count (see jointStep) for the
  // weights in `weight`.
  void prepareJoint();
  // The joint step (dx, dv) for the imbalances and gaps at the potentials `at`, with the
  // matrix that prepareJoint last took; its length.
  // `rough`: without the solve's refinement, for a step whose length only is judged.
  double jointStep(const std::vector<double>& at, Eigen::VectorXd& dx, Eigen::VectorXd& dv,
                   bool rough);
  std::vector<Eigen::VectorXd> joint;  // Z's columns by bound supply point (empty: none)
  Eigen::PartialPivLU<Eigen::MatrixXd> jointLu;
  // The imbalances at the potentials `at` (flow then holds their flows).
  void imbalanceAt(const std::vector<double>& at, std::vector<double>& r) {
    const std::vector<double> keep = u;
    u = at;
    flows();
    imbalance(r);
    u = keep;
  }
  // The largest gap between a bound section's flow (from its potentials) and its limit.
  double boundExcess() const {
    double worst = 0;
    for (const Bound& b : bound) {
      const double q = flowOf(b.section, u);
      worst =
          std::max(worst, std::fabs((net.sectionStart[b.section] == b.node ? q : -q) - b.limit));
    }
    return worst;
  }
};

void Spread::weigh() {
  const double floorFlow =
      std::max(kSpreadFloorShare * total, kSpreadFloorOfImbalance * imbalanceNow);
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
  // A bound section's flow does not move with the potentials. Its free end keeps a way to
  // a held node by its own tree path, which no bound section is on.
  for (const Bound& b : bound) weight[b.section] = 0.0;
}

// The Newton step of the free potentials x and the bound ones v together: the bordered
// system solved through the factor by its Schur complement. Sections at a bound node j
// but its bound one feed their free ends by the weights w (B's column j), so that x's step
// is dx = y + Z dv, y = L^-1 r, Z = L^-1 B (one solve for every bound supply point); the
// conditions v_j - u_p = rise_j, linear, then give a dense system of the bound count for
// dv: (I - E Z) dv = gap + E y, E picking p's row (or, where p is a bound supply point's
// node, its dv). A bound node's other sections make the matrix of the whole unsymmetric,
// so that no energy measures a joint step: the natural monotonicity test does.
void Spread::prepareJoint() {
  NodeLaplacian& lap = *laplacian;
  const Eigen::Index k = static_cast<Eigen::Index>(bound.size());
  joint.assign(bound.size(), Eigen::VectorXd());
  for (std::size_t c = 0; c < bound.size(); ++c) {
    const Bound& b = bound[c];
    Eigen::VectorXd pull = Eigen::VectorXd::Zero(lap.rows());
    bool any = false;
    for (int32_t j = incidence.first[b.node]; j < incidence.first[b.node + 1]; ++j) {
      const int32_t s = incidence.sections[j];
      const int32_t o = otherEnd(net, s, b.node);
      if (s == b.section || lap.row(o) < 0) continue;
      pull[lap.row(o)] += weight[s];
      any = true;
    }
    if (any) joint[c] = lap.roughSolve(pull);
  }
  Eigen::MatrixXd m = Eigen::MatrixXd::Identity(k, k);
  for (Eigen::Index a = 0; a < k; ++a) {
    const int32_t parent = bound[static_cast<std::size_t>(a)].parent;
    const int32_t row = lap.row(parent);
    for (Eigen::Index c = 0; c < k; ++c) {
      const Eigen::VectorXd& z = joint[static_cast<std::size_t>(c)];
      if (row >= 0) {
        if (z.size() > 0) m(a, c) -= z[row];
      } else if (bound[static_cast<std::size_t>(c)].node == parent) {
        m(a, c) -= 1.0;
      }
    }
  }
  jointLu.compute(m);
}

double Spread::jointStep(const std::vector<double>& at, Eigen::VectorXd& dx, Eigen::VectorXd& dv,
                         bool rough) {
  NodeLaplacian& lap = *laplacian;
  std::vector<double> r;
  imbalanceAt(at, r);
  Eigen::VectorXd rhs(lap.rows());
  for (int32_t n = 0; n < net.nodeCount(); ++n) {
    if (lap.row(n) >= 0) rhs[lap.row(n)] = r[n];
  }
  dx = rough ? lap.roughSolve(rhs) : lap.solve(rhs);
  const Eigen::Index k = static_cast<Eigen::Index>(bound.size());
  Eigen::VectorXd gap(k);
  for (Eigen::Index a = 0; a < k; ++a) {
    const Bound& b = bound[static_cast<std::size_t>(a)];
    gap[a] = b.rise - (at[b.node] - at[b.parent]);
    if (lap.row(b.parent) >= 0) gap[a] += dx[lap.row(b.parent)];
  }
  dv = jointLu.solve(gap);
  for (Eigen::Index c = 0; c < k; ++c) {
    if (joint[static_cast<std::size_t>(c)].size() > 0)
      dx += dv[c] * joint[static_cast<std::size_t>(c)];
  }
  const double norm = std::sqrt(dx.squaredNorm() + dv.squaredNorm());
  return std::isfinite(norm) ? norm : HUGE_VAL;
}

bool Spread::jointMove(std::vector<double>& to, int halvings) {
  NodeLaplacian& lap = *laplacian;
  prepareJoint();
  Eigen::VectorXd dx, dv, tx, tv;
  const double first = jointStep(u, dx, dv, false);
  // The natural monotonicity test: the step of the same matrix at the point reached is
  // shorter than the step itself, by a quarter of the share taken.
  double ratio = 0;
  auto passes = [&](int h, std::vector<double>& at) {
    const double t = std::ldexp(1.0, -h);
    at = u;
    for (int32_t n = 0; n < net.nodeCount(); ++n) {
      if (lap.row(n) >= 0) at[n] += t * dx[lap.row(n)];
    }
    for (std::size_t c = 0; c < bound.size(); ++c)
      at[bound[c].node] += t * dv[static_cast<Eigen::Index>(c)];
    ratio = jointStep(at, tx, tv, true) / first;
    return ratio < 1 - 0.25 * t;
  };
  if (passes(0, to)) return true;
  // Where the whole step fails, a section that carried next to nothing has been driven far
  // beyond what the linear model saw: its flow, and with it the next step, grows as the 8th
  // power of the share taken, so the ratio falls by about 2^8 a halving. The halvings are
  // skipped to where that puts it below 1; the share above is tried once more.
  int h = 1;
  if (std::isfinite(ratio) && ratio > 1) {
    h = std::max(1, static_cast<int>(std::ceil(std::log2(ratio) / 8)));
  }
  if (h >= halvings) return false;
  if (passes(h, to)) {
    if (h > 1) {
      std::vector<double> wider;
      if (passes(h - 1, wider)) to.swap(wider);
    }
    return true;
  }
  for (++h; h < halvings; ++h) {
    if (passes(h, to)) return true;
  }
  return false;
}

bool Spread::settle(double share, int steps) {
  const int32_t nodes = net.nodeCount();
  // Only a design takes these flows: its matrices may take the supernodal form.
  if (!laplacian) {
    laplacian =
        std::make_unique<NodeLaplacian>(net, held, SparseFactor::Form::kSupernodalWhenLarge);
  }
  NodeLaplacian& lap = *laplacian;
  std::vector<double> r, trial, further;
  Eigen::VectorXd rhs(lap.rows());
  for (int step = 0;; ++step) {
    // Its steps are bounded by a count, not by a guard of their state: the run's watch is
    // asked its clock after every one all the same, so that it may end a search that runs
    // too long (sweep_guard.h).
    if (SweepWatch* watch = sweepWatch()) watch->seconds();
    flows();
    imbalance(r);
    double largest = boundExcess();
    for (double x : r) largest = std::max(largest, std::fabs(x));
    if (!std::isfinite(largest)) return false;
    if (largest < share * total) return true;
    if (step == steps) return false;
    imbalanceNow = 0;
    for (double x : r) imbalanceNow = std::max(imbalanceNow, std::fabs(x));
    weigh();
    if (!lap.factorise(weight)) return false;
    if (stats) ++stats->newtonSteps;
    for (int32_t n = 0; n < nodes; ++n) {
      if (lap.row(n) >= 0) rhs[lap.row(n)] = r[n];
    }
    if (!bound.empty()) {
      double free = 0;
      for (double x : r) free = std::max(free, std::fabs(x));
      const bool near = free < boundExcess() || free < share * total;
      if (jointMove(trial, near ? kJointHalvingsNear : kJointHalvingsFar)) {
        u.swap(trial);
        continue;
      }
      if (near) {
        // The bound potentials where their conditions hold, then a step of the free ones.
        for (const Bound& b : bound) u[b.node] = u[b.parent] + b.rise;
        flows();
        imbalance(r);
        for (int32_t n = 0; n < nodes; ++n) {
          if (lap.row(n) >= 0) rhs[lap.row(n)] = r[n];
        }
      }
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
  // its path from supply point 1) away from it at the limit at most: a supply point whose
  // section carries more is bound, and stands at the potential u < 0 at which it carries
  // exactly that (its path sum then does not vanish); a bound one that would stand above 0
  // is freed. Each round settles the flows for the bound set of the round, from where the
  // last one left them.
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
  double share = kLooseSpreadShare;
  for (int round = 0;; ++round) {
    if (round == kSpreadRoundLimit) sizingDiverges();
    if (stats) ++stats->rounds;
    if (!spread.settle(share, kSpreadStepLimit)) sizingDiverges();
    bool changed = false;
    for (std::size_t j = 1; j < sources; ++j) {
      const Spread::Bound& c = candidate[j];
      if (c.section < 0) continue;
      if (!isBound[j] && spread.away(c) - c.limit > share * spread.total) {
        isBound[j] = 1;
        changed = true;
      } else if (isBound[j] && u[c.parent] + c.rise > 0) {
        isBound[j] = 0;
        u[c.node] = 0;
        changed = true;
      }
    }
    if (!changed) {
      if (share == kSpreadStopShare) return spread.flow;
      share = kSpreadStopShare;  // settle once more, to the full tolerance
      continue;
    }
    std::vector<Spread::Bound> next;
    for (std::size_t j = 1; j < sources; ++j) {
      if (isBound[j]) next.push_back(candidate[j]);
    }
    std::sort(next.begin(), next.end(), [&](const Spread::Bound& x, const Spread::Bound& y) {
      return order.number[x.node] < order.number[y.node];
    });
    spread.setBound(std::move(next));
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

// The size-free initial flows of --large designs, alone: for each data file, the rounds of
// the supply points' limit loop, the Newton steps over them and the median seconds of RUNS
// runs, then how far the flows are from their conditions (the largest node imbalance as a
// share of the total flow, the largest excess of a secondary supply point's tree section
// over 0.9 x its limit). Not a test: nothing is asserted.
//
//   spread_figures [--runs N] FILE.dat ...
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "calc/host/dos_text.h"
#include "calc/input/reader.h"
#include "calc/model/fatal.h"
#include "calc/network/pipe_network.h"
#include "calc/precise/large_sizing.h"

namespace netcalc {
namespace {

std::string fileText(const char* path) {
  std::string text;
  if (FILE* f = std::fopen(path, "rb")) {
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
    std::fclose(f);
  }
  return text;
}

void figures(const char* path, int runs) {
  const NetworkFile file = readNetworkFile(decodeDosText(fileText(path)), kLargeLimits, path);
  NetworkFault fault;
  const PipeNetwork net = buildPipeNetwork(file.records, fault);
  if (fault.kind != NetworkFault::Kind::kNone) {
    std::printf("%s: network fault\n", path);
    return;
  }
  const TreeOrder order = treeOrder(net);
  std::vector<double> seconds, flow;
  SpreadStats stats;
  for (int k = 0; k < runs; ++k) {
    const auto start = std::chrono::steady_clock::now();
    try {
      flow = spreadInitialFlows(net, order, file.sourceFlowLimit, &stats);
    } catch (const FatalError& e) {
      std::printf("%s: %d rounds, %d steps, fault: %s", path, stats.rounds, stats.newtonSteps,
                  e.message().c_str());
      return;
    }
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  std::vector<double> balance(net.nodeDemand);
  for (int32_t s = 0; s < net.sectionCount(); ++s) {
    balance[net.sectionStart[s]] += flow[s];
    balance[net.sectionEnd[s]] -= flow[s];
  }
  for (int32_t n : net.fixedNode) balance[n] = 0;
  double worst = 0;
  for (double b : balance) worst = std::max(worst, std::fabs(b));
  double over = 0;
  for (std::size_t j = 1; j < net.fixedNode.size(); ++j) {
    const int32_t n = net.fixedNode[j];
    const int32_t s = order.treeSection[order.number[n]];
    if (s < 0) continue;
    const double away = net.sectionStart[s] == n ? flow[s] : -flow[s];
    over = std::max(over, away - static_cast<float>(file.sourceFlowLimit[j] * 0.9));
  }
  const double total = net.totalFlow > 0 ? net.totalFlow : 1.0;
  std::printf(
      "%s: %d sections, %zu supply points; %d rounds, %d steps, %.4f s; imbalance "
      "%.2e, over the limit %.2e of the total\n",
      path, net.sectionCount(), net.fixedNode.size(), stats.rounds, stats.newtonSteps,
      seconds[seconds.size() / 2], worst / total, over / total);
}

}  // namespace
}  // namespace netcalc

int main(int argc, char** argv) {
  int runs = 1;
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--runs") == 0 && k + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++k]));
    } else {
      netcalc::figures(argv[k], runs);
    }
  }
  return 0;
}

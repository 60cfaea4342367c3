// A weighted graph Laplacian over the free nodes of a pipe network, factorised as
// sparse_factor.h chooses: the matrix of a Newton step on node pressures or potentials, where each
// section joins its two end nodes with a weight (its flow's slope against the pressure
// difference) and the nodes held at a fixed value drop out. The ordering and the symbolic
// analysis are done once, when it is made; each factorise() is numeric only.
#ifndef CALC_PRECISE_NODE_LAPLACIAN_H_
#define CALC_PRECISE_NODE_LAPLACIAN_H_

#include <Eigen/SparseCore>
#include <cstdint>
#include <vector>

#include "calc/network/pipe_network.h"
#include "calc/precise/sparse_factor.h"

namespace netcalc {

class NodeLaplacian {
 public:
  // held[n] != 0 for the nodes whose values are fixed; `form` as sparse_factor.h has it.
  // REQUIRES: every free node connected to a held one.
  NodeLaplacian(const PipeNetwork& network, const std::vector<char>& held, SparseFactor::Form form);

  // Row of node n, -1 when it is held.
  int32_t row(int32_t n) const { return row_[n]; }
  int32_t rows() const { return rows_; }

  // Numeric factorisation with weight[s] >= 0 for every section, every free node joined to
  // a held one by sections of weight > 0; false when it fails.
  bool factorise(const std::vector<double>& weight);
  // The solution x of L x = rhs (one step of iterative refinement after the solve).
  Eigen::VectorXd solve(const Eigen::VectorXd& rhs);
  // The same without the refinement: for steps whose length only is judged.
  Eigen::VectorXd roughSolve(const Eigen::VectorXd& rhs);

 private:
  using Matrix = Eigen::SparseMatrix<double>;
  const PipeNetwork& net_;
  std::vector<int32_t> row_;
  int32_t rows_ = 0;
  Matrix matrix_;  // lower triangle
  // Per section: where its weight goes among the matrix's values (-1: nowhere).
  std::vector<int32_t> atStart_, atEnd_, between_;
  SparseFactor factor_;
};

}  // namespace netcalc

#endif  // CALC_PRECISE_NODE_LAPLACIAN_H_

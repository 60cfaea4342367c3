/*
 * Builds and solves the symmetric system that section weights form over the nodes not held. The
 * constructor fixes the sparsity pattern, has it analysed once and notes where each section's
 * terms lie in the value array. After that, factorise only refills the values for new weights, and
 * both solves use the factor it left, so it must succeed before either is called. With no free
 * node all three return at once.
 */
#include "calc/precise/node_laplacian.h"

#include <algorithm>

namespace netcalc {
namespace {

// Position in the value array of an entry that must exist; the binary search relies on a
// compressed matrix with sorted rows in the column.
int32_t valueAt(const Eigen::SparseMatrix<double>& m, int32_t row, int32_t col) {
  const int* begin = m.innerIndexPtr() + m.outerIndexPtr()[col];
  const int* end = m.innerIndexPtr() + m.outerIndexPtr()[col + 1];
  return static_cast<int32_t>(std::lower_bound(begin, end, row) - m.innerIndexPtr());
}

}  // namespace

NodeLaplacian::NodeLaplacian(const PipeNetwork& network, const std::vector<char>& held,
                             SparseFactor::Form form)
    : net_(network) {
  const int32_t nodes = network.nodeCount();
  const int32_t sections = network.sectionCount();
  // Held nodes keep -1 and free ones are numbered without gaps: holding node 0 of four gives -1,
  // 0, 1, 2.
  row_.assign(static_cast<std::size_t>(nodes), -1);
  for (int32_t n = 0; n < nodes; ++n) {
    if (!held[n]) row_[n] = rows_++;
  }
  std::vector<Eigen::Triplet<double>> pattern;
  pattern.reserve(static_cast<std::size_t>(3) * static_cast<std::size_t>(sections));
  for (int32_t s = 0; s < sections; ++s) {
    const int32_t a = row_[network.sectionStart[s]], b = row_[network.sectionEnd[s]];
    if (a >= 0) pattern.emplace_back(a, a, 1.0);
    if (b >= 0) pattern.emplace_back(b, b, 1.0);
    // Only the lower triangle is stored, so the larger row comes first: rows 2 and 5 share entry
    // (5, 2). Parallel sections merge into one entry.
    if (a >= 0 && b >= 0) pattern.emplace_back(std::max(a, b), std::min(a, b), 1.0);
  }
  matrix_.resize(rows_, rows_);
  matrix_.setFromTriplets(pattern.begin(), pattern.end());
  matrix_.makeCompressed();
  atStart_.assign(static_cast<std::size_t>(sections), -1);
  atEnd_.assign(static_cast<std::size_t>(sections), -1);
  between_.assign(static_cast<std::size_t>(sections), -1);
  for (int32_t s = 0; s < sections; ++s) {
    const int32_t a = row_[network.sectionStart[s]], b = row_[network.sectionEnd[s]];
    if (a >= 0) atStart_[s] = valueAt(matrix_, a, a);
    if (b >= 0) atEnd_[s] = valueAt(matrix_, b, b);
    if (a >= 0 && b >= 0) between_[s] = valueAt(matrix_, std::max(a, b), std::min(a, b));
  }
  if (rows_ > 0) factor_.analyse(matrix_, SparseFactor::Ordering::kMinimumDegree, form);
}

bool NodeLaplacian::factorise(const std::vector<double>& weight) {
  if (rows_ == 0) return true;
  double* values = matrix_.valuePtr();
  std::fill(values, values + matrix_.nonZeros(), 0.0);
  // Terms are added up because sections share entries: weights 2 and 3 at a node give 5 on its
  // diagonal. A section with one held end adds just to the free end's diagonal.
  for (int32_t s = 0; s < net_.sectionCount(); ++s) {
    if (atStart_[s] >= 0) values[atStart_[s]] += weight[s];
    if (atEnd_[s] >= 0) values[atEnd_[s]] += weight[s];
    if (between_[s] >= 0) values[between_[s]] -= weight[s];
  }
  return factor_.factorise(matrix_);
}

Eigen::VectorXd NodeLaplacian::roughSolve(const Eigen::VectorXd& rhs) {
  if (rows_ == 0) return rhs;
  return factor_.solve(rhs);
}

Eigen::VectorXd NodeLaplacian::solve(const Eigen::VectorXd& rhs) {
  if (rows_ == 0) return rhs;
  Eigen::VectorXd x = factor_.solve(rhs);
  // One step of iterative refinement: the residual is solved with the same factor and added to
  // reduce rounding error. The self-adjoint view supplies the upper triangle that is not stored.
  const Eigen::VectorXd rest = rhs - matrix_.selfadjointView<Eigen::Lower>() * x;
  x += factor_.solve(rest);
  return x;
}

}  // namespace netcalc

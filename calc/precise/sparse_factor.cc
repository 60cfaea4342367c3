/*
 * Factorises a symmetric matrix given by its lower triangle and solves with it, through a
 * supernodal factor where one was made, else Eigen's simplicial LDL^T. The pattern is analysed
 * first, then values are factorised, then right-hand sides solved. A simplicial factor can also be
 * copied into flat arrays with their own triangular solve.
 */
#include "calc/precise/sparse_factor.h"

namespace netcalc {

SparseFactor::SparseFactor() = default;
SparseFactor::~SparseFactor() = default;

void SparseFactor::analyse(const Matrix& lower, Ordering ordering, Form form) {
  supernodal_.reset();
  if (asksSupernodal(lower.rows(), form)) supernodal_.reset(makeSupernodal(lower, ordering));
  // Also taken when makeSupernodal returns null; from here on supernodal_ alone decides which
  // factor the other methods use.
  if (!supernodal_) simplicial_.analyzePattern(lower);
}

bool SparseFactor::factorise(const Matrix& lower) {
  if (supernodal_) return factoriseSupernodal(*supernodal_, lower);
  simplicial_.factorize(lower);
  return simplicial_.info() == Eigen::Success;
}

SparseFactor::Vector SparseFactor::solve(const Vector& rhs) const {
  if (supernodal_) return solveSupernodal(*supernodal_, rhs);
  return simplicial_.solve(rhs);
}

bool SparseFactor::supernodal() const { return supernodal_ != nullptr; }

bool SinglePrecisionFactor::copy(const SparseFactor& factor) {
  // solve takes its row count from diagonal_, so a refused copy leaves zero rows, not the previous
  // factor.
  diagonal_.clear();
  if (factor.supernodal()) return false;
  const auto& ldlt = factor.simplicial_;
  const auto view = ldlt.matrixL();  // the factor's unit lower triangle, its diagonal unstored
  const SparseFactor::Matrix& lower = view.nestedExpression();
  const int rows = static_cast<int>(lower.rows());
  outer_.assign(lower.outerIndexPtr(), lower.outerIndexPtr() + rows + 1);
  inner_.assign(lower.innerIndexPtr(), lower.innerIndexPtr() + outer_[rows]);
  values_.assign(lower.valuePtr(), lower.valuePtr() + outer_[rows]);
  const auto& p = ldlt.permutationP().indices();
  permutation_.resize(static_cast<std::size_t>(rows));
  // An empty permutation means the order is unchanged.
  for (int i = 0; i < rows; ++i) permutation_[i] = p.size() > 0 ? p[i] : i;
  const SparseFactor::Vector pivots = ldlt.vectorD();
  diagonal_.assign(pivots.data(), pivots.data() + rows);
  return true;
}

void SinglePrecisionFactor::solve(const Vector& rhs, Vector& work, Vector& x) const {
  const int rows = static_cast<int>(diagonal_.size());
  work.resize(rows);
  x.resize(rows);
  for (int i = 0; i < rows; ++i) work[permutation_[i]] = rhs[i];
  // L (unit diagonal, by columns), then D, then L^T.
  for (int j = 0; j < rows; ++j) {
    const double value = work[j];
    for (int k = outer_[j]; k < outer_[j + 1]; ++k) work[inner_[k]] -= values_[k] * value;
  }
  for (int j = 0; j < rows; ++j) work[j] /= diagonal_[j];
  // Column j of L is row j of L^T, so going backwards reads only finished entries. With L21 = 0.5,
  // D = (4, 2) and unpermuted rhs (4, 6), work becomes (4, 4), (1, 2), then (0, 2).
  for (int j = rows - 1; j >= 0; --j) {
    double value = work[j];
    for (int k = outer_[j]; k < outer_[j + 1]; ++k) value -= values_[k] * work[inner_[k]];
    work[j] = value;
  }
  for (int i = 0; i < rows; ++i) x[i] = work[permutation_[i]];
}

}  // namespace netcalc

#include "calc/precise/sparse_factor.h"

namespace netcalc {

SparseFactor::SparseFactor() = default;
SparseFactor::~SparseFactor() = default;

void SparseFactor::analyse(const Matrix& lower, Ordering ordering) {
  supernodal_.reset();
  if (lower.rows() >= kSupernodalRows) supernodal_.reset(makeSupernodal(lower, ordering));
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

}  // namespace netcalc

// The factorisation of the solver's matrices in both its forms: a grid Laplacian beyond
// kSupernodalRows (the supernodal form where the build has it) and one below it (the
// simplicial form), each solved for a right-hand side made from a known solution.
#include "calc/precise/sparse_factor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace netcalc {
namespace {

// The lower triangle of the weighted Laplacian of a side x side grid of nodes, the node of
// row 0 also joined to a held node (so the matrix is positive definite); weights from 1 to
// 1e6, as the solver's sections near zero flow give them.
SparseFactor::Matrix gridLaplacian(int side) {
  std::vector<Eigen::Triplet<double>> t;
  auto weight = [](int a, int b) { return std::pow(10.0, (a * 7 + b * 3) % 7); };
  auto join = [&](int a, int b) {
    const double w = weight(a, b);
    t.emplace_back(a, a, w);
    t.emplace_back(b, b, w);
    t.emplace_back(std::max(a, b), std::min(a, b), -w);
  };
  for (int r = 0; r < side; ++r) {
    for (int c = 0; c < side; ++c) {
      const int n = r * side + c;
      if (c + 1 < side) join(n, n + 1);
      if (r + 1 < side) join(n, n + side);
    }
  }
  t.emplace_back(0, 0, 1.0);
  SparseFactor::Matrix m(side * side, side * side);
  m.setFromTriplets(t.begin(), t.end());
  m.makeCompressed();
  return m;
}

TEST(SparseFactorTest, SolvesSmallAndLargeLaplaciansByEitherOrdering) {
  struct Case {
    int side;
    SparseFactor::Ordering ordering;
  };
  const Case cases[] = {{40, SparseFactor::Ordering::kMinimumDegree},
                        {450, SparseFactor::Ordering::kMinimumDegree},
                        {450, SparseFactor::Ordering::kNestedDissection}};
  for (const Case& c : cases) {
    const SparseFactor::Matrix m = gridLaplacian(c.side);
    ASSERT_EQ(m.rows() >= kSupernodalRows, c.side == 450);
    SparseFactor factor;
    factor.analyse(m, c.ordering);
    // Twice, with other values the second time: the analysis is kept.
    for (double scale : {1.0, 3.0}) {
      const SparseFactor::Matrix scaled = m * scale;
      ASSERT_TRUE(factor.factorise(scaled)) << c.side;
      SparseFactor::Vector x(m.rows());
      for (Eigen::Index k = 0; k < x.size(); ++k) x[k] = std::sin(0.01 * static_cast<double>(k));
      const SparseFactor::Vector rhs = scaled.selfadjointView<Eigen::Lower>() * x;
      const SparseFactor::Vector solved = factor.solve(rhs);
      EXPECT_LT((solved - x).cwiseAbs().maxCoeff(), 1e-6) << c.side << " " << scale;
    }
  }
}

TEST(SparseFactorTest, RefusesAZeroPivot) {
  for (int side : {40, 450}) {
    const SparseFactor::Matrix m = gridLaplacian(side);
    SparseFactor factor;
    factor.analyse(m, SparseFactor::Ordering::kMinimumDegree);
    EXPECT_FALSE(factor.factorise(m * 0.0)) << side;
  }
}

}  // namespace
}  // namespace netcalc

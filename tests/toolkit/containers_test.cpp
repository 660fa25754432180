/*
 * Checks the containers' rules for size and release. Create1 with zero size leaves a container
 * with no storage, and Destroy1 may be repeated. FillChar1 on an empty container changes nothing,
 * and matrix rows are indexed from 1, each in its own block. Destroy3 releases only the entries up
 * to its count, and TMatMat holds entries 1 to 8196.
 */
#include "toolkit/containers.h"

#include <gtest/gtest.h>

namespace arflow {
namespace {

TEST(Containers, CreateWithZeroSizeLeavesEmpty) {
  Vector v;
  Create1(0, v);
  EXPECT_EQ(v.N, 0);
  EXPECT_FALSE(v.V);
  Destroy1(v);
  EXPECT_EQ(v.N, 0);

  Matrix m;
  // A zero row count empties the matrix entirely, so NC is 0 as well, although 5 columns were
  // asked for.
  Create1(0, 5, m);
  EXPECT_EQ(m.NR, 0);
  EXPECT_EQ(m.NC, 0);
  EXPECT_FALSE(m.M);
}

TEST(Containers, DestroyTwiceAndFillOnEmptyDoNothing) {
  Vector v;
  Create1(3, v);
  Destroy1(v);
  Destroy1(v);
  EXPECT_EQ(v.N, 0);
  EXPECT_FALSE(v.V);
  FillChar1(v, 1.0);
  EXPECT_EQ(v.N, 0);

  Matrix m;
  Create1(2, 3, m);
  Destroy1(m);
  Destroy1(m);
  EXPECT_EQ(m.NR, 0);
  EXPECT_EQ(m.NC, 0);
  EXPECT_FALSE(m.M);
  FillChar1(m, 1.0);
  EXPECT_EQ(m.NR, 0);
}

TEST(Containers, MatrixRowsAreSeparateOneBasedBlocks) {
  Matrix m;
  Create1(3, 2, m);
  ASSERT_EQ(m.NR, 3);
  ASSERT_EQ(m.NC, 2);
  FillChar1(m, 0.0);
  m[2][1] = 7;
  m[3][2] = 9;
  // m[i][j] is element j - 1 of row block M[i]: m[2][1] is M[2].data()[0].
  EXPECT_EQ(m.M[2].data()[0], 7);
  EXPECT_EQ(m.M[3].data()[1], 9);
  EXPECT_NE(m.M[1].data(), m.M[2].data());

  // A released matrix may be created again with other sizes.
  Destroy1(m);
  Create1(1, 4, m);
  FillChar1(m, 2.5);
  EXPECT_EQ(m.NR, 1);
  EXPECT_EQ(m.NC, 4);
  for (int j = 1; j <= 4; ++j) EXPECT_EQ(m[1][j], 2.5);
}

TEST(Containers, Destroy3ReleasesOnlyTheFirstNM) {
  struct Case {
    int nm;
    bool created_after[4];  // entries 1 to 3, then 4 (never created)
  };
  // A count of 2 frees entries 1 and 2 and keeps 3; 0 and -1 free nothing; 3 and 4 free all three.
  // Entry 4 was never created and stays empty either way.
  const Case cases[] = {
      {2, {false, false, true, false}},
      {0, {true, true, true, false}},
      {-1, {true, true, true, false}},
      {3, {false, false, false, false}},
      {4, {false, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "NM = " << c.nm);
    auto store = std::make_unique<TMatMat>();
    for (int k = 1; k <= 3; ++k) Create1(k, k, (*store)[k]);
    Destroy3(c.nm, *store);
    for (int k = 1; k <= 4; ++k) {
      // NR other than 0 stands for an entry still created.
      EXPECT_EQ((*store)[k].NR != 0, c.created_after[k - 1]) << "entry " << k;
    }
  }
}

TEST(Containers, TMatMatHoldsEntriesOneTo8196) {
  auto store = std::make_unique<TMatMat>();
  EXPECT_EQ(TMatMat::kCapacity, 8196);
  EXPECT_EQ((*store)[1].NR, 0);
  // The last entry, 8196, exists and starts empty; creating it leaves entry 8195 untouched.
  EXPECT_EQ((*store)[8196].NR, 0);
  Create1(2, 2, (*store)[8196]);
  EXPECT_EQ((*store)[8196].NC, 2);
  EXPECT_EQ((*store)[8195].NR, 0);
}

}  // namespace
}  // namespace arflow

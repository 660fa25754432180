// Watches the blocks that the global array allocator hands out and takes
// back, to see in what order the containers release their storage.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "toolkit/containers.h"

namespace {
constexpr int kMaxWatched = 64;

struct Watch {
  bool on = false;
  int count = 0;
  const void* blocks[kMaxWatched];

  void Record(const void* p) {
    if (on && p != nullptr && count < kMaxWatched) blocks[count++] = p;
  }
  void Start() {
    count = 0;
    on = true;
  }
  std::vector<const void*> Stop() {
    on = false;
    return std::vector<const void*>(blocks, blocks + count);
  }
};
Watch allocated;
Watch released;
}  // namespace

void* operator new[](std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  allocated.Record(p);
  return p;
}
void operator delete[](void* p) noexcept {
  released.Record(p);
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  released.Record(p);
  std::free(p);
}

namespace arflow {
namespace {

TEST(ReleaseOrder, Destroy3ReleasesEntriesDownwardsRowsBeforeTheirTable) {
  auto store = std::make_unique<TMatMat>();
  allocated.Start();
  for (int k = 1; k <= 3; ++k) Create1(2, 1, (*store)[k]);
  const std::vector<const void*> a = allocated.Stop();
  // Each entry: its row table, then row 1, then row 2.
  ASSERT_EQ(a.size(), 9u);

  released.Start();
  Destroy3(2, *store);
  const std::vector<const void*> expected = {a[5], a[4], a[3], a[2], a[1], a[0]};
  EXPECT_EQ(released.Stop(), expected);
  EXPECT_EQ((*store)[3].NR, 2);
}

}  // namespace
}  // namespace arflow

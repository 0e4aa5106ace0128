#include "sharedfile/member_tree.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "sharedfile/shared_file_lock.h"
#include "support/test_clocks.h"
#include "support/test_util.h"

namespace owlgate {
namespace {

constexpr uint16_t kSize = 16;
constexpr size_t kKeyOffset = kNodePrefixSize;  // a 32-bit key after the links

int KeyCompare(Bytes key, Bytes node) {
  const int32_t a = GetI32(key, kKeyOffset);
  const int32_t b = GetI32(node, kKeyOffset);
  return a < b ? kTreeLess : a == b ? kTreeEqual : kTreeGreater;
}

class TreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("TREE.DAT");
    ASSERT_EQ(CreateTreeFile(path_, kSize), 0);
    f_.Path = path_;
    ASSERT_TRUE(OpenShared(f_));
  }
  void TearDown() override { CloseShared(f_); }

  std::vector<uint8_t> Record(int32_t key, uint8_t tag = 0) {
    std::vector<uint8_t> r(kSize, 0);
    PutI32(r, kKeyOffset, key);
    r[13] = tag;
    return r;
  }
  int32_t Insert(int32_t key, uint8_t tag = 0) {
    std::vector<uint8_t> r = Record(key, tag);
    return TreeInsert(f_, r, KeyCompare, 0);
  }
  // Deletes and frees, as the tree's users do.
  int32_t Delete(int32_t key) {
    const int32_t r = TreeDelete(f_, Record(key), KeyCompare);
    if (r != 0) FreeRecord(f_, r);
    return r;
  }
  std::vector<uint8_t> Node(int32_t r) {
    std::vector<uint8_t> n(kSize);
    ReadRecord(f_, r, n);
    return n;
  }
  std::vector<int32_t> InOrder() {
    std::vector<int32_t> keys;
    TreeWalk(f_, [&](int32_t, Bytes rec) { keys.push_back(GetI32(rec, kKeyOffset)); });
    return keys;
  }
  TreeSearchResult Search(int32_t key) {
    std::vector<uint8_t> k = Record(key);
    return TreeSearch(f_, k, KeyCompare);
  }

  testing::TempDir dir_;
  std::string path_;
  SharedFile f_;
};

TEST_F(TreeTest, InsertIntoEmptyTreeMakesTheRoot) {
  EXPECT_EQ(Search(5).Found, 0);
  std::vector<uint8_t> r = Record(5);
  SetNodeLeft(r, 77);  // stale links are cleared
  SetNodeRight(r, 88);
  const int32_t n = TreeInsert(f_, r, KeyCompare, 0);
  EXPECT_EQ(n, 1);
  const TreeHeader h = ReadTreeHeader(f_);
  EXPECT_EQ(h.Root, n);
  EXPECT_EQ(h.Count, 1);
  EXPECT_EQ(NodeLeft(Node(n)), 0);
  EXPECT_EQ(NodeRight(Node(n)), 0);
}

TEST_F(TreeTest, InsertOfAnExistingKeyChangesNothingAndReturnsTheStoredRecord) {
  Insert(5, 0xAA);
  Insert(3);
  const std::string before = testing::ReadFileBytes(path_);
  std::vector<uint8_t> again = Record(5, 0x11);
  EXPECT_EQ(TreeInsert(f_, again, KeyCompare, 0), 0);
  EXPECT_EQ(again[13], 0xAA);
  EXPECT_EQ(testing::ReadFileBytes(path_), before);
}

TEST_F(TreeTest, SearchReportsMatchParentAndInsertionPoint) {
  const int32_t r5 = Insert(5), r3 = Insert(3), r8 = Insert(8), r4 = Insert(4);
  TreeSearchResult s = Search(4);
  EXPECT_EQ(s.Result, kTreeEqual);
  EXPECT_EQ(s.Found, r4);
  EXPECT_EQ(s.Parent, r3);
  s = Search(5);
  EXPECT_EQ(s.Found, r5);
  EXPECT_EQ(s.Parent, 0);
  s = Search(9);  // would go right of 8
  EXPECT_EQ(s.Result, kTreeGreater);
  EXPECT_EQ(s.Found, r8);
  EXPECT_EQ(s.Parent, r8);
  s = Search(1);
  EXPECT_EQ(s.Result, kTreeLess);
  EXPECT_EQ(s.Found, r3);
}

TEST_F(TreeTest, DeleteCases) {
  // Shape:        50
  //           30       70
  //         20  40       80
  //        10
  const int32_t r50 = Insert(50);
  Insert(30);
  const int32_t r70 = Insert(70);
  Insert(20);
  const int32_t r40 = Insert(40);
  Insert(80);
  const int32_t r10 = Insert(10);

  // A leaf that is its parent's right child: only that link is cleared.
  Delete(80);
  EXPECT_EQ(NodeRight(Node(r70)), 0);
  EXPECT_EQ(NodeLeft(Node(r70)), 0);

  // Node whose left child has no right child: the child takes its place and
  // keeps its own left subtree.
  const int32_t r20 = Search(20).Found;
  Delete(30);
  EXPECT_EQ(NodeLeft(Node(r50)), r20);
  EXPECT_EQ(NodeLeft(Node(r20)), r10);
  EXPECT_EQ(NodeRight(Node(r20)), r40);
  EXPECT_EQ(InOrder(), (std::vector<int32_t>{10, 20, 40, 50, 70}));

  // Two children, predecessor deep in the left subtree (MP != D).
  Delete(50);
  EXPECT_EQ(ReadTreeHeader(f_).Root, r40);
  EXPECT_EQ(NodeRight(Node(r20)), 0);
  EXPECT_EQ(NodeLeft(Node(r40)), r20);
  EXPECT_EQ(NodeRight(Node(r40)), r70);
  EXPECT_EQ(InOrder(), (std::vector<int32_t>{10, 20, 40, 70}));

  // A key that is not there leaves the count (and the file) alone.
  const int32_t count = ReadTreeHeader(f_).Count;
  EXPECT_EQ(Delete(99), 0);
  EXPECT_EQ(ReadTreeHeader(f_).Count, count);
  EXPECT_EQ(count, 4);
}

TEST_F(TreeTest, DeletingARootWithOnlyARightChildPromotesIt) {
  Insert(1);
  const int32_t r2 = Insert(2);
  Insert(3);
  Delete(1);
  EXPECT_EQ(ReadTreeHeader(f_).Root, r2);
  EXPECT_EQ(InOrder(), (std::vector<int32_t>{2, 3}));
  Delete(2);
  Delete(3);
  const TreeHeader h = ReadTreeHeader(f_);
  EXPECT_EQ(h.Root, 0);
  EXPECT_EQ(h.Count, 0);
  EXPECT_TRUE(InOrder().empty());
}

TEST_F(TreeTest, RandomInsertsAndDeletesMatchAnOrderedSet) {
  std::mt19937 rng(20261222);
  std::uniform_int_distribution<int32_t> key(0, 400);
  std::set<int32_t> model;
  for (int i = 0; i < 3000; ++i) {
    const int32_t k = key(rng);
    if (rng() % 3 != 0) {
      const int32_t r = Insert(k);
      EXPECT_EQ(r != 0, model.insert(k).second) << "insert " << k;
    } else {
      const int32_t r = Delete(k);
      EXPECT_EQ(r != 0, model.erase(k) == 1) << "delete " << k;
    }
  }
  EXPECT_EQ(InOrder(), std::vector<int32_t>(model.begin(), model.end()));
  EXPECT_EQ(ReadTreeHeader(f_).Count, static_cast<int32_t>(model.size()));
  for (int32_t k : model) EXPECT_EQ(Search(k).Result, kTreeEqual) << k;
  // Freed records are reused: the file never grows past what was live at
  // once plus one growth step.
  EXPECT_LE(RecordCount(f_), 401 + kFreeListGrowth);
}

TEST_F(TreeTest, DamagedLinksEndWalksInsteadOfLooping) {
  const int32_t r5 = Insert(5), r3 = Insert(3), r8 = Insert(8);
  // 8's right link points back at the root, 3's left link past the end.
  std::vector<uint8_t> n = Node(r8);
  SetNodeRight(n, r5);
  WriteRecord(f_, r8, n);
  n = Node(r3);
  SetNodeLeft(n, 100000);
  WriteRecord(f_, r3, n);

  const std::vector<int32_t> walked = InOrder();
  EXPECT_LE(walked.size(), static_cast<size_t>(RecordCount(f_)));
  EXPECT_EQ(std::vector<int32_t>(walked.begin(), walked.begin() + 3),
            (std::vector<int32_t>{3, 5, 8}));
  EXPECT_EQ(Search(9).Result, kTreeGreater);  // stops after at most RecordCount steps
  EXPECT_EQ(Search(1).Found, r3);             // the outside link ends the path at 3
  EXPECT_NE(Insert(1), 0);                    // and the insert repairs it
  EXPECT_EQ(Search(1).Result, kTreeEqual);
}

TEST_F(TreeTest, ChangesSkippedWhenTheHeaderLockCannotBeTaken) {
  Insert(5);
  platform::DosFile other;
  ASSERT_EQ(other.Open(path_), 0);
  ASSERT_EQ(other.Lock(0, kFileHeaderSize), 0);
  SetMultinode(true);
  testing::ScopedFakeClock clock;  // the 46 attempts' waits pass at once
  const std::string before = testing::ReadFileBytes(path_);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Insert(6), 0);
  EXPECT_EQ(Delete(5), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  SetMultinode(false);
  EXPECT_EQ(testing::ReadFileBytes(path_), before);
  const std::string given_up = "LOCK Error 33 on file " + path_ +
                               "\nWaited 22 seconds (46 attempts) for another node's lock on " +
                               path_ +
                               " and gave up; OWLGATE_LOCK_SECONDS sets how long a node waits\n";
  EXPECT_EQ(err, given_up + given_up);
  EXPECT_EQ(clock->sleeps(), 2 * 45);  // each change waited 9 ticks between its attempts
  EXPECT_EQ(clock->Ticks(), 2u * 45u * 9u);
}

}  // namespace
}  // namespace owlgate

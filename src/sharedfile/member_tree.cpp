// The file-resident binary tree. Never rebalanced: its shape is whatever the
// insertion order made it, and every operation re-reads the TreeHeader.
#include "sharedfile/member_tree.h"

#include <algorithm>
#include <array>
#include <vector>

#include "sharedfile/file_locks.h"
#include "sharedfile/record_window.h"

namespace owlgate {
namespace {

std::vector<uint8_t> NodeBuffer(const SharedFile& f) {
  return std::vector<uint8_t>(std::max<size_t>(f.RecordSize, kNodePrefixSize), 0);
}

// Points whichever link of `parent` names `old_child` at `new_child`, or the
// root when parent is 0.
void Relink(SharedFile& f, TreeHeader& h, int32_t parent, int32_t old_child, int32_t new_child) {
  if (parent == 0) {
    h.Root = new_child;
    return;
  }
  std::vector<uint8_t> p = NodeBuffer(f);
  ReadRecord(f, parent, p);
  if (NodeLeft(p) == old_child) {
    SetNodeLeft(p, new_child);
  } else {
    SetNodeRight(p, new_child);
  }
  WriteRecord(f, parent, p);
}

}  // namespace

TreeHeader DecodeTreeHeader(Bytes b) {
  std::vector<uint8_t> padded;
  b = WholeRecord(b, kTreeHeaderSize, padded);
  TreeHeader h;
  h.Root = GetI32(b, kTreeRootOffset);
  h.Unused = GetI32(b, kTreeUnusedOffset);
  h.Count = GetI32(b, kTreeCountOffset);
  return h;
}

void EncodeTreeHeader(const TreeHeader& h, MutableBytes b) {
  PutI32(b, kTreeRootOffset, h.Root);
  PutI32(b, kTreeUnusedOffset, h.Unused);
  PutI32(b, kTreeCountOffset, h.Count);
}

TreeHeader ReadTreeHeader(SharedFile& f) {
  std::array<uint8_t, kTreeHeaderSize> b{};
  ReadBytes(f, kTreeHeaderOffset, b.size(), b.data());
  return DecodeTreeHeader(b);
}

void WriteTreeHeader(SharedFile& f, const TreeHeader& h) {
  std::array<uint8_t, kTreeHeaderSize> b{};
  EncodeTreeHeader(h, b);
  WriteBytes(f, kTreeHeaderOffset, b.size(), b.data());
}

int32_t TreeRoot(SharedFile& f) { return ReadTreeHeader(f).Root; }

TreeSearchResult TreeSearch(SharedFile& f, MutableBytes key, const TreeCompare& compare) {
  TreeSearchResult out;
  const TreeHeader h = ReadTreeHeader(f);
  const int32_t limit = RecordCount(f);
  std::vector<uint8_t> node = NodeBuffer(f);
  int32_t cur = Followable(h.Root, limit) ? h.Root : 0;
  // A path can be no longer than the file has records; a cycle stops there.
  for (int32_t steps = 0; cur != 0 && steps < limit; ++steps) {
    ReadRecord(f, cur, node);
    out.Result = compare(key, node);
    out.Found = cur;
    if (out.Result == kTreeLess) {
      cur = NodeLeft(node);
    } else if (out.Result == kTreeGreater) {
      cur = NodeRight(node);
    } else {
      cur = 0;
    }
    if (out.Result != kTreeEqual) out.Parent = out.Found;
    if (!Followable(cur, limit)) cur = 0;
  }
  if (out.Result == kTreeEqual) {
    const size_t n = std::min<size_t>({key.size(), node.size(), f.RecordSize});
    std::copy_n(node.begin(), n, key.begin());
  }
  return out;
}

int32_t TreeInsert(SharedFile& f, MutableBytes record, const TreeCompare& compare, int32_t r) {
  const HeaderLock lock(f);
  if (!lock.held()) return 0;
  TreeHeader h = ReadTreeHeader(f);
  const TreeSearchResult s = TreeSearch(f, record, compare);
  if (s.Result == kTreeEqual) return 0;
  SetNodeLeft(record, 0);
  SetNodeRight(record, 0);
  if (r == 0) r = AllocateRecord(f);
  WriteRecord(f, r, record);
  if (s.Found != 0) {
    std::vector<uint8_t> parent = NodeBuffer(f);
    ReadRecord(f, s.Found, parent);
    if (s.Result == kTreeLess) {
      SetNodeLeft(parent, r);
    } else {
      SetNodeRight(parent, r);
    }
    WriteRecord(f, s.Found, parent);
  } else {
    h.Root = r;
  }
  ++h.Count;
  WriteTreeHeader(f, h);
  return r;
}

int32_t TreeDelete(SharedFile& f, Bytes key, const TreeCompare& compare) {
  const HeaderLock lock(f);
  if (!lock.held()) return 0;
  TreeHeader h = ReadTreeHeader(f);
  std::vector<uint8_t> k = NodeBuffer(f);
  std::copy_n(key.begin(), std::min(key.size(), k.size()), k.begin());
  const TreeSearchResult s = TreeSearch(f, k, compare);
  if (s.Result != kTreeEqual) return 0;
  const int32_t limit = RecordCount(f);
  const int32_t d = s.Found;
  const int32_t p = s.Parent;
  // k now holds the stored record D (TreeSearch copied it).
  const int32_t l = Followable(NodeLeft(k), limit) ? NodeLeft(k) : 0;
  const int32_t rr = Followable(NodeRight(k), limit) ? NodeRight(k) : 0;
  if (l == 0 || rr == 0) {
    Relink(f, h, p, d, l != 0 ? l : rr);
  } else {
    // M: the rightmost node of D's left subtree; MP its parent.
    std::vector<uint8_t> m = NodeBuffer(f);
    int32_t mp = d;
    int32_t mr = l;
    ReadRecord(f, mr, m);
    for (int32_t steps = 0; steps < limit && Followable(NodeRight(m), limit) &&
                            NodeRight(m) != mr && NodeRight(m) != d;
         ++steps) {
      mp = mr;
      mr = NodeRight(m);
      ReadRecord(f, mr, m);
    }
    if (mp != d) {
      std::vector<uint8_t> mpb = NodeBuffer(f);
      ReadRecord(f, mp, mpb);
      SetNodeRight(mpb, NodeLeft(m));
      WriteRecord(f, mp, mpb);
    }
    SetNodeRight(m, rr);
    if (mr != l) SetNodeLeft(m, l);
    WriteRecord(f, mr, m);
    Relink(f, h, p, d, mr);
  }
  --h.Count;
  WriteTreeHeader(f, h);
  return d;
}

void TreeWalk(SharedFile& f, const std::function<void(int32_t r, Bytes record)>& visit) {
  // A tree's nodes lie in the order they were added, not in key order: the
  // records are read in runs from the first on. A small file whose records
  // follow its TreeHeader comes whole, header and all, in one read.
  RecordWindow records(f);
  const int32_t limit = records.Records();
  const size_t size = f.RecordSize;
  const bool whole_file =
      f.DataOffset == static_cast<int32_t>(kTreeHeaderOffset + kTreeHeaderSize) && limit >= 1 &&
      limit <= RecordWindow::kRunRecords;
  std::vector<uint8_t> whole;
  int32_t cur = 0;
  if (whole_file) {
    whole.resize(kTreeHeaderSize + static_cast<size_t>(limit) * size);
    ReadBytes(f, kTreeHeaderOffset, whole.size(), whole.data());
    cur = DecodeTreeHeader(whole).Root;
  } else {
    cur = TreeRoot(f);
    if (limit >= 1) records.Get(1);
  }
  const auto record = [&](int32_t n) {
    return whole_file
               ? Bytes(whole.data() + kTreeHeaderSize + static_cast<size_t>(n - 1) * size, size)
               : records.Get(n);
  };
  std::vector<int32_t> stack;
  std::vector<uint8_t> padded;  // a record too short for the links reads zero-padded
  int32_t entered = 0;          // nodes pushed; never more than the file holds
  for (;;) {
    while (Followable(cur, limit) && entered < limit) {
      stack.push_back(cur);
      ++entered;
      cur = NodeLeft(WholeRecord(record(cur), kNodePrefixSize, padded));
    }
    if (stack.empty()) return;
    const int32_t r = stack.back();
    stack.pop_back();
    const Bytes node = record(r);
    visit(r, node);
    cur = NodeRight(WholeRecord(node, kNodePrefixSize, padded));
  }
}

platform::DosStatus CreateTreeFile(std::string_view dos_name, uint16_t record_size,
                                   int32_t data_offset) {
  std::array<uint8_t, kTreeHeaderSize> empty{};
  return CreateSharedFile(dos_name, record_size, data_offset, empty);
}

}  // namespace owlgate

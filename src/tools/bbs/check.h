// The invariants of the BBS's record files, checked without changing them.
//
// Every check reports what it finds as Findings (file, kind, record, text)
// and never stops at the first one; records are read only after their
// numbers are known to lie inside the file, and every chain walk visits a
// record at most once, so damaged files are reported, never followed into a
// loop or past their end. The findings carry the record numbers a repair
// needs.
#ifndef OWLGATE_TOOLS_BBS_CHECK_H_
#define OWLGATE_TOOLS_BBS_CHECK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "sharedfile/member_tree.h"
#include "sharedfile/shared_file.h"

namespace owlgate::bbstool {

enum class FindingKind {
  kFreeList,   // the free list is damaged or misses a free record
  kStatus,     // a record's status byte is not one the file uses
  kHashChain,  // a hash chain or table entry is wrong
  kDuplicate,  // two headers share a number or a DateKey
  kBaseChain,  // the base chain or the BaseHeader counters are wrong
  kText,       // a text chain is damaged, shared or orphaned
  kRecipient,  // a recipient chain disagrees with a member record
  kThread,     // reply-thread fields break their invariants (docs/threads.md)
  kTree,       // a tree file is out of order, miscounted or damaged
  kMissing,    // a file or subboard cannot be opened
};

struct Finding {
  std::string File;
  FindingKind Kind;
  int32_t Record;  // the record concerned (0 = the file as a whole)
  std::string Text;
};

class CheckReport {
 public:
  void Add(const std::string& file, FindingKind kind, int32_t record, std::string text) {
    findings_.push_back({file, kind, record, std::move(text)});
  }
  const std::vector<Finding>& findings() const { return findings_; }
  bool clean() const { return findings_.empty(); }

 private:
  std::vector<Finding> findings_;
};

// Walks the free list of `f` (open). Returns, indexed by record number
// (entry 0 unused), which records are on it. Reports links outside the
// file, loops and records on the list not marked free.
std::vector<bool> CheckFreeList(SharedFile& f, CheckReport& report);

// Checks a tree file (open): every link inside the file and in use, no node
// reached twice, keys strictly ascending in order, the TreeHeader count
// equal to the nodes reached, every record in use reached. `free_records`
// from CheckFreeList. Returns the record numbers of the tree in key order.
std::vector<int32_t> CheckTreeFile(SharedFile& f, const TreeCompare& compare,
                                   const std::vector<bool>& free_records, CheckReport& report);

// Checks the message base of subboard `name` in `directory` (hash tables,
// duplicates, base chain and counters, text chains, member tree, recipient
// chains, free lists). Opens and closes the base itself.
void CheckMessageBase(const std::string& directory, const std::string& name, CheckReport& report);

}  // namespace owlgate::bbstool

#endif  // OWLGATE_TOOLS_BBS_CHECK_H_

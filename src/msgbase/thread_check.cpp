#include "msgbase/thread_check.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace owlgate {
namespace {

std::string Msg(const MessageHeader& h, int32_t r) {
  return "message " + std::to_string(h.Number) + " (record " + std::to_string(r) + ")";
}

// The reply trees as the ReplyTo fields give them.
class ThreadAnalysis {
 public:
  ThreadAnalysis(const std::vector<MessageHeader>& all, const std::vector<bool>& member)
      : all_(all), member_(member), n_(static_cast<int32_t>(all.size()) - 1) {
    parent_.assign(all.size(), 0);
    root_.assign(all.size(), 0);
    children_.assign(all.size(), {});
    for (int32_t r = 1; r <= n_; ++r)
      if (member_[static_cast<size_t>(r)]) by_key_.emplace(H(r).DateKey, r);
    for (int32_t r = 1; r <= n_; ++r) {
      if (!member_[static_cast<size_t>(r)] || H(r).ReplyTo == 0) continue;
      const int32_t p = Find(H(r).ReplyTo);
      parent_[static_cast<size_t>(r)] = p == 0 || p == r ? -1 : p;
      if (p > 0 && p != r) children_[static_cast<size_t>(p)].push_back(r);
    }
    for (auto& c : children_)
      std::sort(c.begin(), c.end(),
                [&](int32_t a, int32_t b) { return H(a).Number < H(b).Number; });
    for (int32_t r = 1; r <= n_; ++r)
      if (member_[static_cast<size_t>(r)]) root_[static_cast<size_t>(r)] = RootOf(r);
  }

  const MessageHeader& H(int32_t r) const { return all_[static_cast<size_t>(r)]; }
  int32_t Find(int32_t key) const {
    const auto it = by_key_.find(key);
    return it == by_key_.end() ? 0 : it->second;
  }
  // The root record of r's tree; -1 when a parent is missing or the
  // ReplyTo fields loop.
  int32_t Root(int32_t r) const { return root_[static_cast<size_t>(r)]; }
  int32_t Parent(int32_t r) const { return parent_[static_cast<size_t>(r)]; }
  const std::vector<int32_t>& Children(int32_t r) const {
    return children_[static_cast<size_t>(r)];
  }
  bool Member(int32_t r) const { return r >= 1 && r <= n_ && member_[static_cast<size_t>(r)]; }
  int32_t Count() const { return n_; }

  // Thread order of the tree rooted at `root`, as the ReplyTo fields and
  // message numbers give it.
  std::vector<int32_t> CanonicalOrder(int32_t root) const {
    std::vector<int32_t> order, stack{root};
    while (!stack.empty()) {
      const int32_t r = stack.back();
      stack.pop_back();
      order.push_back(r);
      const auto& c = Children(r);
      for (auto it = c.rbegin(); it != c.rend(); ++it) stack.push_back(*it);
    }
    return order;
  }

  // Subtree ends of `order` (a depth-first order of one tree): record ->
  // record of the last message of its subtree.
  std::unordered_map<int32_t, int32_t> SubtreeEnds(const std::vector<int32_t>& order) const {
    std::unordered_map<int32_t, size_t> pos;
    std::unordered_map<int32_t, int32_t> last;
    for (size_t i = 0; i < order.size(); ++i) {
      pos[order[i]] = i;
      last[order[i]] = order[i];
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      const int32_t p = Parent(*it);
      if (p <= 0 || !last.count(p)) continue;
      if (pos[last[*it]] > pos[last[p]]) last[p] = last[*it];
    }
    return last;
  }

 private:
  int32_t RootOf(int32_t r) const {
    std::set<int32_t> seen;
    int32_t cur = r;
    while (parent_[static_cast<size_t>(cur)] > 0) {
      if (!seen.insert(cur).second) return -1;
      cur = parent_[static_cast<size_t>(cur)];
    }
    return parent_[static_cast<size_t>(cur)] < 0 ? -1 : cur;
  }

  const std::vector<MessageHeader>& all_;
  const std::vector<bool>& member_;
  int32_t n_;
  std::unordered_map<int32_t, int32_t> by_key_;
  std::vector<int32_t> parent_;  // 0 root, -1 parent not in the base
  std::vector<int32_t> root_;
  std::vector<std::vector<int32_t>> children_;
};

// Findings, and the roots of the trees they concern (-1 for a broken tree).
void Analyse(const ThreadAnalysis& t, std::vector<ThreadFinding>& out, std::set<int32_t>& roots) {
  auto add = [&](int32_t r, std::string text) {
    out.push_back({r, std::move(text)});
    roots.insert(t.Root(r));
  };
  for (int32_t r = 1; r <= t.Count(); ++r) {
    if (!t.Member(r)) continue;
    const MessageHeader& h = t.H(r);
    if (t.Parent(r) < 0) {
      add(r, Msg(h, r) + " replies to DateKey " + std::to_string(h.ReplyTo) +
                 ", which no message of the base has");
      continue;
    }
    if (t.Root(r) < 0) {
      add(r, Msg(h, r) + "'s reply-to fields loop");
      continue;
    }
    const int32_t root_key = t.H(t.Root(r)).DateKey;
    if (h.ThreadFirst != root_key)
      add(r, Msg(h, r) + " names " + std::to_string(h.ThreadFirst) +
                 " as its thread's first message, not " + std::to_string(root_key));
    const int32_t replies = static_cast<int32_t>(t.Children(r).size());
    if (h.ReplyCount != replies)
      add(r, Msg(h, r) + " counts " + std::to_string(h.ReplyCount) + " replies but " +
                 std::to_string(replies) + " messages reply to it" +
                 (replies == 0
                      ? std::string()
                      : ", the last " + Msg(t.H(t.Children(r).back()), t.Children(r).back())));
    if (h.ThreadNext != 0) {
      const int32_t x = t.Find(h.ThreadNext);
      if (x == 0)
        add(r, Msg(h, r) + "'s next in thread order, DateKey " + std::to_string(h.ThreadNext) +
                   ", is not in the base");
      else if (t.H(x).ThreadPrev != h.DateKey)
        add(r, Msg(h, r) + " is followed in thread order by " + Msg(t.H(x), x) +
                   ", which names another message as its previous");
    }
    if (h.ThreadPrev != 0) {
      const int32_t x = t.Find(h.ThreadPrev);
      if (x == 0)
        add(r, Msg(h, r) + "'s previous in thread order, DateKey " + std::to_string(h.ThreadPrev) +
                   ", is not in the base");
      else if (t.H(x).ThreadNext != h.DateKey)
        add(r, Msg(h, r) + " follows " + Msg(t.H(x), x) +
                   " in thread order, which names another message as its next");
    }
    if (t.Parent(r) == 0 && h.ThreadPrev != 0)
      add(r, Msg(h, r) + " starts its thread but names a previous message in thread order");
  }
  // Thread order from each root: each message of the tree once, nothing else,
  // each step into a reply of the message left or of one of its ancestors.
  std::unordered_map<int32_t, size_t> tree_size;
  for (int32_t r = 1; r <= t.Count(); ++r)
    if (t.Member(r) && t.Root(r) > 0) ++tree_size[t.Root(r)];
  for (int32_t root = 1; root <= t.Count(); ++root) {
    if (!t.Member(root) || t.Parent(root) != 0) continue;
    std::vector<int32_t> order;
    std::set<int32_t> seen;
    std::vector<int32_t> path;  // ancestors-or-self of the message just left
    bool sound = true;
    for (int32_t cur = root; cur != 0;) {
      if (!seen.insert(cur).second || t.Root(cur) != root) {
        add(root, "thread order from " + Msg(t.H(root), root) + " reaches " + Msg(t.H(cur), cur) +
                      (seen.count(cur) && t.Root(cur) == root ? " a second time"
                                                              : ", which is not in its thread"));
        sound = false;
        break;
      }
      if (cur != root) {
        const int32_t p = t.Parent(cur);
        while (!path.empty() && path.back() != p) path.pop_back();
        if (path.empty()) {
          add(cur, Msg(t.H(cur), cur) + " is out of place in the thread order of " +
                       Msg(t.H(root), root));
          sound = false;
          break;
        }
      }
      path.push_back(cur);
      order.push_back(cur);
      const int32_t next_key = t.H(cur).ThreadNext;
      cur = next_key == 0 ? 0 : t.Find(next_key);
    }
    if (!sound) continue;
    if (order.size() != tree_size[root]) {
      const std::set<int32_t> reached(order.begin(), order.end());
      std::string missed;
      int listed = 0;
      for (int32_t r = 1; r <= t.Count() && listed < 3; ++r)
        if (t.Member(r) && t.Root(r) == root && !reached.count(r)) {
          missed += (listed++ ? ", " : "") + Msg(t.H(r), r);
        }
      add(root, "thread order from " + Msg(t.H(root), root) + " ends at " +
                    Msg(t.H(order.back()), order.back()) + " and misses " + missed);
      continue;
    }
    for (const auto& [r, last] : t.SubtreeEnds(order))
      if (t.H(r).ThreadLast != t.H(last).DateKey)
        add(r, Msg(t.H(r), r) + " names " + std::to_string(t.H(r).ThreadLast) +
                   " as the end of its reply subtree, not " + std::to_string(t.H(last).DateKey) +
                   " of " + Msg(t.H(last), last));
  }
}

}  // namespace

std::vector<ThreadFinding> CheckThreads(const std::vector<MessageHeader>& all,
                                        const std::vector<bool>& member) {
  const ThreadAnalysis t(all, member);
  std::vector<ThreadFinding> out;
  std::set<int32_t> roots;
  Analyse(t, out, roots);
  std::stable_sort(out.begin(), out.end(), [](const ThreadFinding& a, const ThreadFinding& b) {
    return a.Record < b.Record;
  });
  return out;
}

std::vector<int32_t> RebuildBrokenThreads(std::vector<MessageHeader>& all,
                                          const std::vector<bool>& member) {
  std::vector<int32_t> changed;
  std::vector<MessageHeader> rebuilt;
  {
    const ThreadAnalysis t(all, member);
    std::vector<ThreadFinding> findings;
    std::set<int32_t> roots;
    Analyse(t, findings, roots);
    // A message whose ReplyTo fields are broken leaves the thread it was in
    // unknown: that thread, as its other fields name it, is not rebuilt
    // either.
    std::set<int32_t> untouchable;
    for (int32_t r = 1; r <= t.Count(); ++r) {
      if (!t.Member(r) || t.Root(r) > 0) continue;
      const MessageHeader& h = t.H(r);
      for (int32_t key : {h.ThreadFirst, h.ThreadPrev, h.ThreadNext}) {
        const int32_t x = key == 0 ? 0 : t.Find(key);
        if (x != 0 && t.Root(x) > 0) untouchable.insert(t.Root(x));
      }
    }
    rebuilt = all;
    for (int32_t root : roots) {
      // A broken tree, or one it reaches into: left for the operator.
      if (root <= 0 || untouchable.count(root)) continue;
      const std::vector<int32_t> order = t.CanonicalOrder(root);
      const auto ends = t.SubtreeEnds(order);
      for (size_t i = 0; i < order.size(); ++i) {
        const int32_t r = order[i];
        MessageHeader& h = rebuilt[static_cast<size_t>(r)];
        const MessageHeader before = h;
        h.ThreadFirst = t.H(root).DateKey;
        h.ThreadPrev = i == 0 ? 0 : t.H(order[i - 1]).DateKey;
        h.ThreadNext = i + 1 == order.size() ? 0 : t.H(order[i + 1]).DateKey;
        h.ThreadLast = t.H(ends.at(r)).DateKey;
        h.ReplyCount = static_cast<int32_t>(t.Children(r).size());
        if (h.ThreadFirst != before.ThreadFirst || h.ThreadPrev != before.ThreadPrev ||
            h.ThreadNext != before.ThreadNext || h.ThreadLast != before.ThreadLast ||
            h.ReplyCount != before.ReplyCount)
          changed.push_back(r);
      }
    }
  }
  for (int32_t r : changed) all[static_cast<size_t>(r)] = rebuilt[static_cast<size_t>(r)];
  std::sort(changed.begin(), changed.end());
  return changed;
}

}  // namespace owlgate

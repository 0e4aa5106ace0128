// LineList: one message's lines in memory, at most 400 lines of at most 255
// characters each. The list refuses lines beyond its capacity (a longer
// message is cut at 400 lines, never written past the list) and cuts longer
// lines to 255 characters.
#ifndef OWLGATE_MSGBASE_LINE_LIST_H_
#define OWLGATE_MSGBASE_LINE_LIST_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace owlgate {

inline constexpr int kLineListCapacity = 400;
inline constexpr size_t kMaxLineLength = 255;

class LineList {
 public:
  LineList() { lines_.reserve(kLineListCapacity); }

  int Count() const { return static_cast<int>(lines_.size()); }
  bool Full() const { return lines_.size() >= static_cast<size_t>(kLineListCapacity); }
  bool Empty() const { return lines_.empty(); }

  // Appends a copy of `line` cut to 255 characters. Returns false, leaving
  // the list unchanged, when it already holds 400 lines.
  bool Append(std::string_view line);
  void Clear() { lines_.clear(); }

  // Line i, 0-based. REQUIRES 0 <= i < Count().
  const std::string& operator[](int i) const { return lines_[static_cast<size_t>(i)]; }
  std::string& operator[](int i) { return lines_[static_cast<size_t>(i)]; }

  std::vector<std::string>::const_iterator begin() const { return lines_.begin(); }
  std::vector<std::string>::const_iterator end() const { return lines_.end(); }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// The line-list operations under the names the rest of the door uses.
inline void ClearLineList(LineList& list) { list.Clear(); }
inline bool AppendLine(LineList& list, std::string_view line) { return list.Append(line); }
// Releases every line (the list itself is an ordinary value).
inline void FreeLineList(LineList& list) { list.Clear(); }

}  // namespace owlgate

#endif  // OWLGATE_MSGBASE_LINE_LIST_H_

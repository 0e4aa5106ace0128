/*
 * Keeps the line's character set in the current door context, CP437 until one is set. Reading the
 * environment only returns a choice, which takes effect once it is passed to SetLineCharset.
 */
#include "terminal/line_charset.h"

#include <string>

#include "common/door_context.h"
#include "platform/console.h"
#include "platform/process.h"

namespace owlgate {
namespace {

struct CharsetSlot {
  LineCharset Charset = LineCharset::kCp437;
};

LineCharset& Current() { return DoorContext::Current().Get<CharsetSlot>().Charset; }

}  // namespace

void SetLineCharset(LineCharset charset) { Current() = charset; }
LineCharset GetLineCharset() { return Current(); }

LineCharset LineCharsetFromEnvironment() {
  std::string value;
  if (!platform::GetEnv("OWLGATE_CHARSET", value) || value.empty()) return LineCharset::kCp437;
  // Folds only ASCII letters, so the match does not depend on the locale.
  for (char& c : value)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (value == "utf-8" || value == "utf8") return LineCharset::kUtf8;
  if (value == "cp437") return LineCharset::kCp437;
  platform::OperatorMessage("owlgate: OWLGATE_CHARSET must be utf-8 or cp437; using cp437");
  return LineCharset::kCp437;
}

}  // namespace owlgate

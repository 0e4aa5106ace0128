// The character set of the caller's line. The door's screens are CP437; a
// caller on a UTF-8 terminal (the ssh or stdio route) gets them translated,
// art included, and the caller's UTF-8 keys come back as CP437. Only the
// door's own Print output and GetKey input are translated: a transfer
// program gets the line itself and its bytes pass untouched. The raw
// console copy follows the line, since it shows what the caller receives.
#ifndef OWLGATE_TERMINAL_LINE_CHARSET_H_
#define OWLGATE_TERMINAL_LINE_CHARSET_H_

namespace owlgate {

enum class LineCharset { kCp437, kUtf8 };

void SetLineCharset(LineCharset charset);
LineCharset GetLineCharset();
// OWLGATE_CHARSET: "utf-8" or "utf8" (any case) gives kUtf8; unset, empty
// or "cp437" kCp437; anything else one operator line and kCp437.
LineCharset LineCharsetFromEnvironment();

}  // namespace owlgate

#endif  // OWLGATE_TERMINAL_LINE_CHARSET_H_

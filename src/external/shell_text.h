// A filled command as the text a POSIX shell runs.
#ifndef OWLGATE_EXTERNAL_SHELL_TEXT_H_
#define OWLGATE_EXTERNAL_SHELL_TEXT_H_

#include <string>

#include "external/filled_command.h"
#include "platform/dos_error.h"

namespace owlgate {

// The command as a POSIX shell's -c text: the sysop's text as written, each
// supplied name as its host name in the form that keeps it one word of
// literal text at that point of the text (outside quotes, inside '...' or
// inside "..."; a backslash right before a name would escape its first
// character and is dropped). Every file of a directory comes out as words
// of their own, each protected; quotes written around the placeholder are
// closed around the list and opened again after it. Returns 0 or the DOS
// error code of a name that could not be resolved.
platform::DosStatus ShellCommandText(const FilledCommand& command, std::string& text);

// One literal word for a POSIX shell, outside any quotes.
std::string ShellWord(const std::string& text);

}  // namespace owlgate

#endif  // OWLGATE_EXTERNAL_SHELL_TEXT_H_

// The data layers' one-line failure report (internal to sharedfile).
#ifndef OWLGATE_SHAREDFILE_SHARED_FILE_REPORT_H_
#define OWLGATE_SHAREDFILE_SHARED_FILE_REPORT_H_

#include <string_view>

namespace owlgate {

// "<operation> Error <code> on file <path>" on standard error (an operator
// text: never sent to the caller). operation: READ, WRITE, LOCK, UNLOCK.
void ReportFileError(std::string_view operation, int code, std::string_view path);

}  // namespace owlgate

#endif  // OWLGATE_SHAREDFILE_SHARED_FILE_REPORT_H_

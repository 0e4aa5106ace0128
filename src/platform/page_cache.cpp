/*
 * Drops an open file's cached pages; offset and length 0 mean all of it.
 */
#include "platform/page_cache.h"

#include <fcntl.h>

namespace owlgate::platform {

void ForgetCachedPages(const DosFile& file) {
  if (file.fd() >= 0) posix_fadvise(file.fd(), 0, 0, POSIX_FADV_DONTNEED);
}

}  // namespace owlgate::platform

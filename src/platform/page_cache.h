// The host's page cache of one open file.
#ifndef OWLGATE_PLATFORM_PAGE_CACHE_H_
#define OWLGATE_PLATFORM_PAGE_CACHE_H_

#include "platform/file.h"

namespace owlgate::platform {

// Asks the host to forget the cached pages of `file` (posix_fadvise
// DONTNEED), so the next read goes to the file system itself: on a network
// mount that keeps a file's pages across opens, to the server. Written
// pages the host still holds are not lost (only clean pages are dropped).
// A file system that cannot is left as it is; the read is then served as
// usual.
void ForgetCachedPages(const DosFile& file);

}  // namespace owlgate::platform

#endif  // OWLGATE_PLATFORM_PAGE_CACHE_H_

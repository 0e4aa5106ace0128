// What the end-to-end suites read back from a sample BBS after the real door
// ran on it: the caller's lastread pointers and the posted messages.
#ifndef OWLGATE_TESTS_SUPPORT_E2E_PACKETS_H_
#define OWLGATE_TESTS_SUPPORT_E2E_PACKETS_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "packet/bluewave_reply_records.h"
#include "support/test_util.h"

namespace owlgate::testing {

// Turns the sample's local caller on node 1 into a remote one.
bool MakeSampleCallerRemote(const std::string& bbs_dir);

// `caller`'s lastread pointer in MSGS/<subboard>.MBR of `bbs_dir`; -1 when
// the member file cannot be opened or the caller is not a member.
int32_t SampleLastRead(const std::string& bbs_dir, const std::string& subboard,
                       const std::string& caller);
// The pointers of the sample's GENERAL, TECH, FIDONET and ANNOUNCE.
std::map<std::string, int32_t> SampleLastReads(const std::string& bbs_dir,
                                               const std::string& caller);

// What `owlgate-bbs dump BBS_DIR SUBBOARD --raw` prints (text as stored) (a failed run fails the
// test).
std::string DumpSampleSubboard(const std::string& bbs_dir, const std::string& subboard);

// One message of such a dump: its "  name: value" fields and its text lines
// (the "  | " lines, without that prefix). "replyTo" is the DateKey alone;
// the number of the message it names is "replyToNumber" (absent when none).
struct DumpedMessage {
  std::map<std::string, std::string> Fields;
  std::vector<std::string> Lines;
};
// The messages of a dump in the order it lists them.
std::vector<DumpedMessage> ParseSubboardDump(const std::string& dump);

// `owlgate-bbs check BBS_DIR` ends with exit code 0 (the test fails with
// its report otherwise).
void ExpectSampleCheckClean(const std::string& bbs_dir);

// The one entry of `dir` (a packet a download or a receive left there); the
// test fails, and "" is returned, when `dir` holds none or several.
std::string OnlyFileIn(const std::string& dir);
// Every regular file in `zip` as the real unzip unpacks it, name (with its
// directories, if any) -> bytes; the test fails when unzip does.
std::map<std::string, std::string> UnzipMembers(const std::string& zip);

// One QWK reply as a reader writes it after the packet header block of
// <packet id>.MSG: the 128-byte header (`status`, To, From, Subject, the
// reference number when not 0, the block count, active, `conference`) and
// `text` (lines ended by E3h) padded with blanks to whole blocks.
std::string QwkReplyBlocks(uint16_t conference, const std::string& from, const std::string& to,
                           const std::string& subject, std::string text, char status = ' ',
                           int reference = 0);
// A QWK reply packet's message file (<packet id>.MSG): the header block and
// one public reply to ALL in `conference` with `subject` and one line.
std::string QwkReplyMessages(const std::string& packet_id, uint16_t conference,
                             const std::string& from, const std::string& subject,
                             const std::string& line);

// A Blue Wave reply record (.UPI or .UPL) as the bytes of its file.
std::string RecordBytes(const UpiRecord& record);
std::string RecordBytes(const UplRecord& record);

// Packs `files` into `archive` with the real zip, names stored without
// directories. False (and the test failed with zip's message) when zip fails.
bool ZipFiles(const std::string& archive, const std::vector<std::string>& files);

// The caller's transfer program on the caller's end of the line (the
// `caller` callback's descriptor): rz receiving into `into_dir`, or sz
// sending `file` (its name without directories goes on the line).
ChildOutcome ReceiveWithRz(int line_fd, const std::string& into_dir);
ChildOutcome SendWithSz(int line_fd, const std::string& file);

}  // namespace owlgate::testing

#endif  // OWLGATE_TESTS_SUPPORT_E2E_PACKETS_H_

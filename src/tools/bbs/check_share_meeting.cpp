#include "tools/bbs/check_share_meeting.h"

#include <array>
#include <random>

#include "common/bytes.h"
#include "platform/dos_error.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "platform/page_cache.h"
#include "sharedfile/shared_file_lock.h"

namespace owlgate::bbstool {
namespace {

constexpr uint16_t kMeetingRecordSize = 4;

uint32_t NewToken() {
  std::random_device source;
  uint32_t t = 0;
  while (t == 0) t = source();
  return t;
}

// Word `at` as a fresh handle on OWLGATE.CHK reads it, 0 when there is
// none.
uint32_t WordAtName(MeetingWord at) {
  platform::DosFile f;
  std::array<uint8_t, 4> word{};
  if (f.Open(kMeetingFileName) != platform::kDosOk) return 0;
  platform::ForgetCachedPages(f);
  if (f.Seek(static_cast<int64_t>(at)) != platform::kDosOk) return 0;
  if (f.Read(word.data(), word.size()) != platform::kDosOk) return 0;
  return GetU32(word, 0);
}

uint32_t TokenAtName() { return WordAtName(MeetingWord::kToken); }

}  // namespace

Meeting::~Meeting() { CloseShared(file_); }

bool Meeting::Create(std::string& error) {
  // A temporary name of its own first: the descriptor that creates a file is
  // closed before the file can be reached under the meeting's name.
  std::string temporary;
  for (int attempt = 0;; ++attempt) {
    temporary = "CHK" + std::to_string(NewToken() % 100000) + ".TMP";
    platform::DosFile probe;
    const int e = probe.CreateNew(temporary);
    if (e == platform::kDosOk) break;
    if (e != platform::kDosFileExists || attempt == 20) {
      error = "cannot create " + temporary + " (DOS error " + std::to_string(e) + ")";
      return false;
    }
  }
  if (int e = CreateSharedFile(temporary, kMeetingRecordSize, kMeetingDataOffset);
      e != platform::kDosOk) {
    (void)platform::DeleteFile(temporary);
    error = "cannot write " + temporary + " (DOS error " + std::to_string(e) + ")";
    return false;
  }
  // A meeting file left by a run that was killed is replaced.
  (void)platform::DeleteFile(kMeetingFileName);
  if (int e = platform::RenameFile(temporary, kMeetingFileName); e != platform::kDosOk) {
    (void)platform::DeleteFile(temporary);
    error = std::string("cannot name the meeting file ") + kMeetingFileName + " (DOS error " +
            std::to_string(e) + "; is another check-share starting here?)";
    return false;
  }
  file_.Path = kMeetingFileName;
  if (!OpenShared(file_)) {
    error = std::string("cannot open ") + kMeetingFileName;
    return false;
  }
  token_ = NewToken();
  Write(MeetingWord::kPhase, kPhaseWaiting);
  Write(MeetingWord::kToken, token_);
  return true;
}

bool Meeting::Join() {
  const uint32_t token = TokenAtName();
  if (token == 0) return false;
  CloseShared(file_);
  file_.Path = kMeetingFileName;
  if (!OpenShared(file_)) return false;
  token_ = ReadThroughHandle(MeetingWord::kToken);
  if (token_ != token) {
    CloseShared(file_);
    token_ = 0;
    return false;
  }
  return true;
}

bool Meeting::StillThere() { return token_ != 0 && TokenAtName() == token_; }

void Meeting::Remove() {
  CloseShared(file_);
  if (token_ != 0 && TokenAtName() == token_) (void)platform::DeleteFile(kMeetingFileName);
  token_ = 0;
}

uint32_t Meeting::Read(MeetingWord word) {
  platform::DosFile f;
  std::array<uint8_t, kMeetingDataOffset> bytes{};
  if (f.Open(kMeetingFileName) != platform::kDosOk) return 0;
  platform::ForgetCachedPages(f);
  if (f.Read(bytes.data(), bytes.size()) != platform::kDosOk) return 0;
  // A name that a cache of this host still resolves to the file of an
  // earlier meeting reads as nothing written yet.
  if (GetU32(bytes, static_cast<size_t>(MeetingWord::kToken)) != token_) return 0;
  return GetU32(bytes, static_cast<size_t>(word));
}

void Meeting::Write(MeetingWord word, uint32_t value) {
  WriteThroughHandle(word, value);
  // The partner host reads this word from the disk: a word that may not
  // have reached it would make the verdict a guess, so a failed commit
  // stops the run as a failed write does.
  if (const int e = CommitFile(file_); e != platform::kDosOk) {
    ReportFileError("COMMIT", e, file_.Path);
    platform::Terminate(2);
  }
}

uint32_t Meeting::ReadThroughHandle(MeetingWord word) {
  std::array<uint8_t, 4> bytes{};
  ReadBytes(file_, static_cast<int64_t>(word), bytes.size(), bytes.data());
  return GetU32(bytes, 0);
}

void Meeting::WriteThroughHandle(MeetingWord word, uint32_t value) {
  std::array<uint8_t, 4> bytes{};
  PutU32(bytes, 0, value);
  WriteBytes(file_, static_cast<int64_t>(word), bytes.size(), bytes.data());
}

}  // namespace owlgate::bbstool

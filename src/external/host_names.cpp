// Resolving the door's names for outside programs.
#include "external/host_names.h"

#include <string>
#include <vector>

#include "platform/dos_path.h"
#include "platform/find.h"

namespace owlgate {
namespace {

constexpr std::string_view kEveryFileMask = "*.*";

bool EndsWithMask(const std::string& text) { return text.ends_with(kEveryFileMask); }

}  // namespace

platform::DosStatus HostNamesOf(const CommandPiece& piece, std::vector<std::string>& names) {
  names.clear();
  if (piece.PieceKind == CommandPiece::Kind::kText) {
    names.push_back(piece.Text);
    return 0;
  }
  if (piece.PieceKind == CommandPiece::Kind::kName || !EndsWithMask(piece.Text)) {
    std::string host;
    if (int error = platform::ResolveDosPath(piece.Text, host); error != 0) return error;
    names.push_back(host);
    return 0;
  }
  // The directory must exist as a DOS name (a drive with no mapping is an
  // error); an existing directory with no plain file gives no names, a
  // missing one too, as a search there finds nothing.
  const std::string directory = piece.Text.substr(0, piece.Text.size() - kEveryFileMask.size());
  std::string host_directory;
  if (int error = platform::ResolveDosPath(directory, host_directory); error != 0) return error;
  std::vector<platform::FoundFile> found;
  if (platform::FindFiles(piece.Text, 0, found) != 0) return 0;
  for (const platform::FoundFile& file : found) {
    // A link is no file the door wrote; an archiver would pack its target.
    if (file.IsSymlink) continue;
    names.push_back(file.HostPath);
  }
  return 0;
}

}  // namespace owlgate

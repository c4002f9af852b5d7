#pragma once

#include "base/iptr.h"
#include "media/model/imedium.h"

#include <unordered_set>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService
{

class MediaBase;
class MediaBaseFileInfo;

// A file renamed while no server ran comes back to its folder's compare as a new file,
// and the row of its old name as one whose file is gone. Where the pairing is beyond
// doubt (the gone row and the new file have the same modification date and size, and
// neither has another such candidate in the folder), the new file's row takes the
// values its file does not give (the user's ratings and edits) from the gone row, as
// a rebuild keeps them (rebuiltrow.h). Anything else comes back as a new row.
//
// goneRows: the stored rows of the folder whose entries the scan did not find; newFiles:
// the media of files the scan inserted into the folder, already queued. The writes are
// queued behind those inserts and ahead of the removal of the gone rows.
// Whether the new file's medium has one of the modification dates (seconds): only such
// a file can pair with a vanished row, so a scan need keep no other new file for it.
bool hasModificationDateAmong(IMedium* made, const std::unordered_set<uint64>& dates);

void carryOverRenamedFiles(MediaBase& base, const std::vector<IPtr<MediaBaseFileInfo>>& goneRows,
                           const std::vector<IPtr<IMedium>>& newFiles, bool notify);

} // namespace Quelmarsh::QmMedia::MediaService

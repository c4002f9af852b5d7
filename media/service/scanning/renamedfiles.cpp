/*
 * Matches vanished rows to newly inserted files by modification date and size, and copies onto the
 * new file's row the values its own medium lacks. The first pass gathers the matching pairs,
 * together with the stored medium of the vanished row. The second pass writes only for pairs whose
 * row and file occur in no other pair, so it cannot start before the gathering is complete.
 */
#include "media/service/scanning/renamedfiles.h"

#include "media/database/mediabase.h"
#include "media/database/mediabaseinfos.h"
#include "media/database/nativemediumpath.h"
#include "media/database/rebuiltrow.h"
#include "media/model/iattributes.h"
#include "media/model/pattributes.h"

#include <optional>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

std::optional<int64> integerOf(IAttributes* attributes, const char8* id)
{
    FVariant value;
    // A missing value and one of another type both end as no value, so neither can be mistaken for
    // a date or size of 0.
    if (!attributes || attributes->get(id, value) != kResultOk || !(value.getType() & FVariant::kInteger))
        return std::nullopt;
    return value.getInt();
}

struct Candidate
{
    // Positions in goneRows and newFiles; the second pass compares them to find rows and files
    // that occur in more than one pair.
    size_t row = 0;
    size_t file = 0;
    IPtr<IMedium> stored;
};

// The gone row's values that the new file's medium does not give; null when none.
IPtr<IAttributes> keptValues(IMedium* stored, IMedium* made)
{
    IAttributes* from = stored ? stored->getAttributes() : nullptr;
    IAttributes* given = made ? made->getAttributes() : nullptr;
    if (!from || !given) return {};
    auto kept = owned<IAttributes>(new PAttributes);
    for (int32 i = 0; i < from->count(); ++i)
    {
        uint32 flags = 0;
        FVariant value;
        const char8* id = from->getAt(i, flags, &value);
        // Values that come from the file are left behind even if the new medium lacks them, since
        // the old row's copy need not fit the new file.
        if (!id || (flags & IAttributes::kRemoved) || isTakenFromFile(id) || given->contains(id)) continue;
        kept->set(id, value, flags);
    }
    return kept->count() > 0 ? kept : IPtr<IAttributes>();
}

} // namespace

bool hasModificationDateAmong(IMedium* made, const std::unordered_set<uint64>& dates)
{
    const std::optional<int64> modified = integerOf(made ? made->getAttributes() : nullptr, "FileDModified");
    return modified && dates.contains(static_cast<uint64>(*modified));
}

void carryOverRenamedFiles(MediaBase& base, const std::vector<IPtr<MediaBaseFileInfo>>& goneRows,
                           const std::vector<IPtr<IMedium>>& newFiles, bool notify)
{
    if (goneRows.empty() || newFiles.empty()) return;
    std::vector<Candidate> candidates;
    for (size_t row = 0; row < goneRows.size(); ++row)
    {
        const MediaBaseFileInfo* gone = goneRows[row].get();
        if (!gone || gone->isFolder() || !gone->getPath()) continue;
        IPtr<IMedium> stored;
        for (size_t file = 0; file < newFiles.size(); ++file)
        {
            IAttributes* made = newFiles[file] ? newFiles[file]->getAttributes() : nullptr;
            const std::optional<int64> modified = integerOf(made, "FileDModified");
            if (!modified || static_cast<uint64>(*modified) != gone->getModificationDate()) continue;
            // The stored size only for a row whose date matches: one lookup each.
            if (!stored) stored = owned(base.lookupMedium(gone->getPath()));
            const std::optional<int64> size = integerOf(made, "FileSize");
            // The test of size itself comes first because two empty optionals compare equal:
            // without it, a file and a row that both lack "FileSize" would pair.
            if (size && size == integerOf(stored ? stored->getAttributes() : nullptr, "FileSize"))
                candidates.push_back({row, file, stored});
        }
    }
    for (const Candidate& candidate : candidates)
    {
        size_t sameRow = 0;
        size_t sameFile = 0;
        for (const Candidate& other : candidates)
        {
            sameRow += other.row == candidate.row ? 1 : 0;
            sameFile += other.file == candidate.file ? 1 : 0;
        }
        // Each candidate counts itself, so 1 means unique. If rows 0 and 1 both match file 0, the
        // pairs are (0, 0) and (1, 0), sameFile is 2 for both, and neither is written.
        if (sameRow != 1 || sameFile != 1) continue;
        IMedium* made = newFiles[candidate.file].get();
        IPtr<IAttributes> kept = keptValues(candidate.stored.get(), made);
        IPtr<FNPath> path = nativeMediumPath(made);
        if (kept && path) base.updateAttributes(path.get(), kept.get(), notify);
    }
}

} // namespace Quelmarsh::QmMedia::MediaService

/*
 * Decides on each path in three steps: the refused name parts, the chained filter, then a copy
 * into the accepted list. The chained filter is not asked about a path refused here, and a path it
 * refuses leaves no copy behind.
 */
#include "media/content/archives/archivexmlpathfilter.h"

#include "framework/filesystem/paths/fpath.h"

namespace Quelmarsh::QmMedia
{

namespace
{

constexpr const char16* kRefusedParts[] = {
    u".svn",
    u"CVS",
    u"._",
    u".DS_Store",
    u".ignore",
    u"Thumbs.db",
    u"/.quelmarsh/archive.xml",
    u"/.quelmarsh/archive_info.xml",
};

bool holdsRefusedPart(const String& text)
{
    // A part matches inside longer names too: "CVS" also refuses "/src/CVSnotes.txt".
    for (const char16* part : kRefusedParts)
        if (text.contains(String(part), ConstString::kCaseSensitive)) return true;
    return false;
}

} // namespace

ArchiveXMLPathFilter::ArchiveXMLPathFilter(IResourceArchivePathFilter* chained) : chained(chained)
{
    accepted.setOwnership(CmContainer::kOwned);
}

bool ArchiveXMLPathFilter::accept(FPath* path)
{
    if (!path) return false;
    String text;
    path->getText(text);
    if (holdsRefusedPart(text)) return false;
    if (chained && !chained->accept(path)) return false;
    // The list owns the clone, so it does not depend on the caller's path object. A path that the
    // list fails to take counts as refused.
    return accepted.add(path->clone());
}

void ArchiveXMLPathFilter::willAddEntry(FResourceArchive* archive, FResourceEntry* entry,
                                        ProgressHook* progress)
{
    if (chained) chained->willAddEntry(archive, entry, progress);
}

void ArchiveXMLPathFilter::entryUnreadable(FResourceArchive* archive, FFileArchiveNode* node, bool& stop)
{
    if (chained) chained->entryUnreadable(archive, node, stop);
}

} // namespace Quelmarsh::QmMedia

#pragma once

#include "cm/cmarray.h"
#include "framework/streams/resources/iresourcearchivepathfilter.h"

namespace Quelmarsh::QmMedia
{

// Decides what goes into a content pack while it is written. A path whose full text
// holds, case-sensitively and anywhere, one of the names of version-control folders,
// desktop litter, ignore markers, resource forks ("._") or a pack description is
// refused, so a pack never takes a description of its source as an ordinary file;
// then the chained filter, when there is one, may refuse it too. What is accepted is
// kept as a copy, in order, for the pack's metadata builders.
//
// The two notices go to the chained filter unchanged. The chained filter is not
// owned and must outlive this one.
class ArchiveXMLPathFilter : public IResourceArchivePathFilter
{
public:
    explicit ArchiveXMLPathFilter(IResourceArchivePathFilter* chained = nullptr);

    bool accept(FPath* path) override;
    void willAddEntry(FResourceArchive* archive, FResourceEntry* entry, ProgressHook* progress) override;
    void entryUnreadable(FResourceArchive* archive, FFileArchiveNode* node, bool& stop) override;

    // Copies of the accepted paths, in the order they were accepted.
    CmArray& acceptedPaths() { return accepted; }
    IResourceArchivePathFilter* getChained() const { return chained; }

private:
    IResourceArchivePathFilter* chained;
    CmArray accepted;
};

} // namespace Quelmarsh::QmMedia

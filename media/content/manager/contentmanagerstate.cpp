/*
 * Defines the content manager's shared flags, lists and pointers with their start values, and
 * switches the three arrays to owning their elements during static initialisation.
 */
#include "media/content/manager/contentmanagerstate.h"

namespace Quelmarsh::QmMedia
{

bool gUseVarnhold = true;
bool gUseCommonQyxSound = true;
bool gAllowLibraryRemove = true;
bool gAutoInitLibraries = true;
bool gOnlyRegisteredContent = true;
bool gRegisterContentPictures = true;
bool gOpenArchivesLazily = false;
bool gAcceptAllContentFiles = false;
bool gDontAskTwice = false;
bool gAutoRelocate = false;
bool gAutoIgnore = false;
bool gCheckRejectedLibraries = false;

// These arrays must stay above arraysOwnTheirElements: within one source file, dynamic
// initialisation runs in order of definition, so setOwnership meets arrays that are already
// constructed.
CmArray gSpecialApplicationNames;
CmArray gContentLocationPatchers;
CmArray gRelocationFolders;

namespace
{
// The arrays own their elements; set before anything can fill them.
[[maybe_unused]] const bool arraysOwnTheirElements = []
{
    gSpecialApplicationNames.setOwnership(CmContainer::kOwned);
    gContentLocationPatchers.setOwnership(CmContainer::kOwned);
    gRelocationFolders.setOwnership(CmContainer::kOwned);
    return true;
}();
} // namespace

std::vector<FUID> gDroppedLibraryGuids;
IContentFilter* gContentFilter = nullptr;
IArchiveRegistryPropagate* gArchiveRegistryPropagate = nullptr;

} // namespace Quelmarsh::QmMedia

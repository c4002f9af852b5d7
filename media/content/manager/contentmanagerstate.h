#pragma once

#include "base/fuid.h"
#include "cm/cmarray.h"

#include <vector>

namespace Quelmarsh::QmMedia
{

class IArchiveRegistryPropagate;
class IContentFilter;

// The content manager's process-wide state. Like the manager it takes no lock: the
// server sets it up before the manager exists and its callers take turns.

// Feature flags, with their start values.
extern bool gUseVarnhold;             // true: content is announced to the media service
extern bool gUseCommonQyxSound;       // true: the common folders are searched
extern bool gAllowLibraryRemove;      // true
extern bool gAutoInitLibraries;       // true: initialising loads the libraries
extern bool gOnlyRegisteredContent;   // true: only archives the archive manager knows count
extern bool gRegisterContentPictures; // true
extern bool gOpenArchivesLazily;      // false
extern bool gAcceptAllContentFiles;   // false: updates folders yield only picture packs
extern bool gDontAskTwice;            // false
extern bool gAutoRelocate;            // false
extern bool gAutoIgnore;              // false
extern bool gCheckRejectedLibraries;  // false

// Application names (CmString, owned) searched as sub-folders of the support folders.
extern CmArray gSpecialApplicationNames;
// ContentLocationPatcher, owned.
extern CmArray gContentLocationPatchers;
// FNPath, owned: folders where a missing archive is looked for; none in the server.
extern CmArray gRelocationFolders;
// Identities of libraries to drop on relocation.
extern std::vector<FUID> gDroppedLibraryGuids;
// Not owned; none in the server.
extern IContentFilter* gContentFilter;
// One reference, or null.
extern IArchiveRegistryPropagate* gArchiveRegistryPropagate;

} // namespace Quelmarsh::QmMedia

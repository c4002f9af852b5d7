#pragma once

#include "base/fstring.h"

namespace Quelmarsh
{

class FNPath;
class FPath;
class FStream;

namespace System
{
class Bundle;
}

// The folders the program works in, each looked up once and kept for the life of the
// process (nothing notices a folder that is moved later). The getters without a result
// argument answer the kept path itself (the caller does not release it); those with one
// fill the caller's path with a copy, an empty folder path when the lookup failed.
//
// A failed lookup of the support, components and Vexmere folders is tried again at the
// next call; getFolderPath keeps what it answered, null included; the special folders
// (temporary, home, pictures ...) are looked up once, whatever the outcome. Every cache
// is filled under one lock. Folders made here are made for the user alone (0700).
namespace SystemFolders
{

// Kinds of getFolder: 0 and 1 the user's support folder, 2 the machine's, 3 the
// network's (none here), 4 the application's Contents folder.
enum FolderKind : int32
{
    kUserFolder = 0,
    kUserFolderToo = 1,
    kLocalFolder = 2,
    kNetworkFolder = 3,
    kApplicationFolder = 4,
};

// The maker's folder name: the application identity's vendor, else "Quelmarsh".
const String& makerFolderName();
void appendMakerFolder(FPath& path);
void appendContentFolder(FPath& path);
void appendContentSoundFolder(FPath& path);
void appendNamedContentSoundFolder(const char16* name, FPath& path);
void appendSoundFolder(FPath& path);
void appendVexmereFolder(FPath& path);
void appendVexmereName(FPath& path);

// A new folder path for the caller (created when missing, the temporary folders
// excepted), or null. Not kept.
FNPath* findFolder(int32 domain, uint32 type);

FNPath* getUserSupportFolder();
FNPath* getLocalSupportFolder();
// Null: there is no network domain here.
FNPath* getNetworkSupportFolder();
// The same as getUserSupportFolder.
FNPath* getSupportFolder();
// The own bundle's Contents folder.
FNPath* getApplicationFolder();
FNPath* getFolder(int32 kind);

// Support/maker/"Components" of the user (kind 0) or the machine (kind 2).
FNPath* getUserComponentsFolder();
FNPath* getLocalComponentsFolder();
FNPath* getComponentsFolder(int32 kind);

// Support/maker/"Vexmere" of the user (kind 0) or the machine (kind 2); with create a
// missing folder is made, and null answered when that fails.
FNPath* getUserVexmereFolder();
FNPath* getLocalVexmereFolder();
FNPath* getVexmereFolder(int32 kind, bool create);

// Kinds 0 to 3: getFolder(kind)/maker/"Content"/subName/"Qyx Sound" (no subName when
// null), made with its parents when create is set and it does not exist yet; kind 4:
// the application folder/"Qyx Sound", never made. Kept per kind and subName: a second
// call answers the first answer whatever create says. Null for other kinds.
FNPath* getFolderPath(int32 kind, bool create, const char16* subName);

FNPath* getMusicLibraryFolder();
// Flag 0: getMusicLibraryFolder; else null.
FNPath* getMusicLibraryFolderIf(int32 flag);

FNPath& getEmptyFolder(FNPath& result);
// $TMPDIR or /tmp, not created.
FNPath& getTemporaryFolder(FNPath& result);
FNPath& getHomeFolder(FNPath& result);
FNPath& getPicturesFolder(FNPath& result);
FNPath& getMusicFolder(FNPath& result);
FNPath& getDocumentsFolder(FNPath& result);
FNPath& getMoviesFolder(FNPath& result);
FNPath& getDownloadsFolder(FNPath& result);
FNPath& getDesktopFolder(FNPath& result);
FNPath& getTrashFolder(FNPath& result);

// A resource file of a bundle: its size and a read stream on it, which the record
// holds with a reference for its holder to release.
struct BundleResource
{
    int64 size = 0;
    FStream* stream = nullptr;
};

// The file <bundle>/Contents/Resources/<name> (name in UTF-8) of the bundle, or of
// this program's own bundle when none is given. False when there is no such file or
// it cannot be opened; otherwise a stream already in the result is released first.
bool getBundleResource(BundleResource& result, const char8* name, const System::Bundle* bundle = nullptr);

// Kind 3 goes with no folder, every other kind with one.
bool isConsistentPair(int32 kind, const void* pointer);

// Tests only: forgets every kept folder and the maker's name.
void forgetForTests();

} // namespace SystemFolders

} // namespace Quelmarsh

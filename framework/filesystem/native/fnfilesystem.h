#pragma once

#include "framework/filesystem/native/ffilesystem.h"
#include "framework/filesystem/native/ifilesystem3.h"

#include <mutex>
#include <string>

namespace Quelmarsh
{

class CmContainer;
class FFileType;
class CmLinkedList;
class FNPath;
class MountObserver;
class FUrl;

// The file system of the local disks and the default file system of the process: one
// instance, made while the program starts and gone at exit (instance() is null
// before and after). Paths handed to it must be native paths (FNPath); anything else
// makes an operation fail. A path whose native text is empty (too long) fails every
// operation that needs it. Not reference counted; no lock of its own: operations are
// as safe from any thread as the system calls behind them.
//
// A "file" URL stands for the native path of its decoded file part. Paths inside
// archives (FArchiveManager::isArchivePath) go to the archive's own file system with
// the path inside it; archives are read only.
class FNFileSystem : public FFileSystem
{
public:
    QM_DECLARE_CLASS(FNFileSystem, FFileSystem)

    static FNFileSystem* instance();

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    FNFileSystem* clone() const override { return nullptr; }

    // Creates the folders on the way (0777, 0700 with kOpenOwnerOnly), then the file
    // (0666, 0600 with kOpenOwnerOnly), emptied. Mode bit 0x20 opens a descriptor,
    // read-write with bit 0x02 or 0x08 and write-only otherwise; without it a C stream.
    FStream* openWriteStream(FPath* path, int32 mode, int32* error = nullptr) override;
    // A folder path gives null. Any other URL than a "file" URL opens through its
    // handler when the mode has kOpenUrl (0x01).
    FStream* openReadStream(FPath* path, int32 mode, int32* error = nullptr) override;
    // Closes the file and releases the stream; false for null.
    bool closeStream(FStream* stream) override;
    bool removeFile(FPath* path) override;
    // Whether the system knows the item: also true for folders and for files this
    // process may not read.
    bool exists(FPath* path) override;
    // Replaces an existing file of the new name; the path keeps its old name on failure.
    bool rename(FPath* path, const char16* newName) override;
    // Refuses an existing target; across volumes the file is copied and the source
    // removed.
    bool move(FPath* source, FPath* target, bool updateSource) override;
    // A file path makes the folder that holds it; a folder path the folder with its
    // missing parents (0777), and the path becomes a folder path.
    bool createFolder(FPath* path) override;
    // As createFolder with folders made 0700 for the user's own data.
    bool createPrivateFolder(FPath* path);
    bool setCurrentFolder(FPath* path) override;
    // Without recursive only an empty folder goes. With it every item goes first (a
    // link is unlinked, never followed); the first item that cannot be removed stops
    // the removal with false and leaves the rest.
    bool removeFolder(FPath* path, bool recursive) override;
    // Modification and creation (birth time where the file system has one, else the
    // modification time) in local time, to the second.
    bool getDates(FPath* path, CmTime& modified, CmTime& created) override;
    int64 getSize(FPath* path) override;
    int64 getStreamSize(FStream* stream) override;
    // With trim the white space around it goes; cut to 1024 units; '/', '*', '?', tab,
    // line feed and carriage return become the replacement ('_' for 0).
    bool makeLegalName(String& name, char16 replacement, bool trim) override;
    bool isWritable(FPath* path) override;
    // Sets or clears the owner's write permission, keeping the other bits.
    bool setWritable(FPath* path, bool writable) override;
    // A new FNFileIterator on the folder; links are always listed as links (there are
    // no alias files to resolve here).
    FFileIterator* createIterator(FPath* folder, bool resolveAliases, bool skipTypeDetection) override;

    // Copies a file (into a target folder under its own name) with copyFileBetween;
    // a new reference to the target path for the caller, or null.
    virtual FPath* copyFile(FPath* source, FPath* target, ProgressHook* progress = nullptr,
                            int32 reserved = 0, bool overwrite = false);
    // Moves the item into the user's trash. When the trash holds an item of that name
    // already, the item is first renamed in its folder with " H-M-S" of the local
    // time before its extension (the caller's path keeps the old name).
    virtual bool moveToTrash(FPath* path);
    // Gives the path the type and its extension, and renames the item to match.
    virtual bool changeFileType(FPath* path, const FFileType& type);
    // Creates below the target the folders found below the source, without their
    // files; a target inside the source is left out of the walk. False when the walk
    // meets a folder outside the source.
    virtual bool copyFolderTree(FPath* source, FPath* target);
    // Files and folders (depth levels, -1 for all) into the target folder; links are
    // left out. True when every copy succeeded.
    virtual bool copyFolderContents(FPath* source, FPath* target, int32 depth, bool overwrite);
    // Removes the empty folders inside the folder (not the folder itself); true when
    // it held no file at any depth.
    virtual bool removeEmptyFolders(FPath* folder);
    virtual bool isEmptyFolder(FPath* folder);
    // True for a folder on disk; the path then becomes a folder path.
    virtual bool folderExists(FPath* path);
    // Copies of every item of that exact name below the folder, in listing order,
    // searched depth-first through folders (links are not followed); true when the
    // results hold anything.
    virtual bool findByName(const char16* name, FPath* folder, CmContainer* results);
    // Gives the path the spelling of the item in its folder whose name differs only in
    // case; true when there is one.
    virtual bool matchNameCase(FPath* path);
    // "%.3f %s" with "Bytes", "KB", "MB" or "GB"; unit mode 1 bytes only, 2 up to
    // KB, 3 up to MB, others up to GB. False for a size of 0 or less.
    virtual bool getSizeText(FPath* path, String& text, int32 unitMode);

    // Volumes. Kinds are single bits (NativeVolumes::Kind); a mask combines them,
    // kAllShownVolumes every shown volume and kHiddenVolumesOnly the kind-0 ones alone.
    // Objects that get "VolMount" and "VolUnmount" (through the messenger, with the
    // root path as "kRootPath"); not referenced, so a listener removes itself before
    // it goes. The first one starts the watching of the mount table. Null is refused.
    virtual bool addVolumeListener(CmObject* listener);
    virtual bool removeVolumeListener(CmObject* listener);
    // Appends the root folders (new native folder paths, taken by the list) of the
    // mounted volumes of the mask's kinds, in mount-table order.
    virtual void collectVolumes(CmContainer* list, uint32 mask);
    // The kind of the item's volume; 0 for an item that cannot be found.
    virtual int32 getVolumeKind(FPath* path);
    // The translated name of kinds 2, 4, 8 and 32; null for others.
    virtual const char16* getVolumeKindName(int32 kind);
    // A new folder path of the volume's root for the caller (the item's folder's
    // volume when the item does not exist); null when there is none.
    virtual FNPath* getVolumeRoot(FPath* path);
    // Free and total bytes (each when asked for; total starts at 0). False for a path
    // that is not native; for a volume that cannot be read, with free 0x7FFFFFFF.
    virtual bool getVolumeSpace(FPath* path, uint64* freeBytes, uint64* totalBytes);

    // Null, flagged hidden, missing, or named with a leading '.'.
    virtual bool isHidden(FPath* path);
    // The stream that the URL's handler opened, with a reference for the caller (the
    // handler keeps its own until it is closed or the URL goes); null when the URL has
    // no handler or it could not open.
    virtual FStream* openUrlStream(FUrl* url);
    virtual bool reservedFlag() { return true; }
    // For a path inside an archive, the archive's answer; else false.
    bool reservedPathQuery(FPath* path) override;
    virtual bool isAbsolutePath(const FPath* path) const;
    virtual bool isRootText(const char16* text) const;
    virtual void setCreatorCode(int32 code) { creatorCode = code; }
    virtual int32 getCreatorCode() const { return creatorCode; }

    // The volume's label, else its mount point's last name.
    bool getVolumeName(FPath* path, String& name) override;
    // The whole 32-bit file-system type word of the volume; 0 when unknown.
    uint32 getVolumeFormat(FPath* path);
    // False without native text; true when the volume may not hold files of 2 TB.
    bool hasFileSizeLimit(FPath* path);
    // The device of the item's volume ("sdb1"), and its whole disk ("sdb").
    bool getDiskId(FPath* path, String& id);
    bool getWholeDiskId(FPath* path, String& id);
    // Posts a copy of the notice ("VolMount" or "VolUnmount", anything else refused)
    // to every listener; the notice takes over the root path (may be null).
    bool notifyVolumeChange(const char8* name, FPath* rootPath);
    // The watcher of the mount table; null until the first listener came.
    MountObserver* mountObserver() const;

    static constexpr uint32 kAllShownVolumes = 126;
    static constexpr uint32 kHiddenVolumesOnly = 0x80000000;

    // What a media scan needs in one call; false when the dates cannot be read
    // (writable and size are written all the same).
    bool getItemInfo(FPath* path, CmTime& modified, CmTime& created, bool& writable, int64& size);
    // A symbolic link whose target exists makes the path name the target.
    bool resolveLink(FPath* path);
    bool isSymbolicLink(FPath* path);
    // At most 1023 bytes of the link's text.
    bool readSymbolicLink(FPath* path, std::string& text);
    bool createSymbolicLink(FPath* target, FPath* link);
    // For a path of unknown kind (negative): the kind on disk. True when a kind was
    // set, or the kind was known already.
    bool determineKind(FNPath& path);
    // Through the desktop; true when it accepted.
    bool openFile(FPath* path);
    bool launchApplication(FPath* document, FPath* application);
    bool openUrl(const char16* text);

    // Without a replacement '*' becomes 'x' and '?' 'S'; with one both become it.
    // False for an empty text or when nothing changed.
    static bool makeLegalFolder(String& text, char16 replacement);
    // A ".bundle" or ".app" folder that holds a Contents folder.
    static bool isPackageFolder(const std::string& nativeText, const FPath& path);
    static int32 getErrorCode(int32 error);
    static void getErrorText(int32 error, String& text);

    static constexpr int32 kNoCreator = 0x003F3F3F;
    static constexpr int32 kMaxNameUnits = 1024;

    // The operations behind the component interface.
    tresult openWriteStreamFor(FUnknown* path, int32 mode, IBStream** stream);
    tresult openReadStreamFor(FUnknown* path, int32 mode, IBStream** stream);
    tresult closeStreamFor(FUnknown* stream);
    tresult removeFor(FUnknown* path);
    tresult existsFor(FUnknown* path, bool* result);
    tresult renameFor(FUnknown* path, const char16* newName);
    tresult moveFor(FUnknown* source, FUnknown* target, bool updateSource);
    tresult makeLegalNameText(char16* name);
    tresult createPathFromText(const char16* text, IPath2** path);
    tresult folderExistsFor(FUnknown* path);
    tresult createFolderFor(FUnknown* path);
    // Writes the format word (0 when unknown); 2 for a path that is not native.
    tresult getVolumeFormatFor(FUnknown* path, uint32* format);
    tresult getDateFor(FUnknown* path, int32 which, FUnknown* time);
    tresult getAccessFor(FUnknown* path, int32* flags);
    tresult getMimeTypeFor(FUnknown* path, IString** text);
    tresult getUtiFor(FUnknown* path, IString** text);
    // The path browser (the dialog component; without one nothing is chosen), as
    // IFileSystem3 describes it.
    tresult browseForFile(int32 variant, const char16* title, const FileTypeInfo* fileType, IPath2** result);
    tresult browseForFolder(int32 reserved, const char16* title, FUnknown* initialPath, IPath2** result);
    tresult browseForFiles(const char16* title, const FileTypeInfo* fileTypes, int32 count, int32 reserved,
                           FUnknown* initialPath, int32 flags, FUnknown** result);

    IFileSystem3* asInterface() { return &face; }

    FNFileSystem();
    ~FNFileSystem() override;

private:
    FStream* openStream(FPath* path, int32 mode, int32* error, bool forWriting);
    bool makeFolders(FPath* path, bool ownerOnly);

    class Face : public IFileSystem3
    {
    public:
        explicit Face(FNFileSystem& system) : system(system) {}

        tresult queryInterface(const FUID& interfaceId, void** object) override
        {
            return system.queryInterface(interfaceId, object);
        }
        uint32 addRef() override { return 1; }
        uint32 release() override { return 1; }

        tresult openWriteStream(FUnknown* path, int32 mode, IBStream** stream) override
        {
            return system.openWriteStreamFor(path, mode, stream);
        }
        tresult openReadStream(FUnknown* path, int32 mode, IBStream** stream) override
        {
            return system.openReadStreamFor(path, mode, stream);
        }
        tresult closeStream(FUnknown* stream) override { return system.closeStreamFor(stream); }
        tresult remove(FUnknown* path) override { return system.removeFor(path); }
        tresult exists(FUnknown* path, bool* result) override { return system.existsFor(path, result); }
        tresult rename(FUnknown* path, const char16* newName) override
        {
            return system.renameFor(path, newName);
        }
        tresult move(FUnknown* source, FUnknown* target, bool updateSource) override
        {
            return system.moveFor(source, target, updateSource);
        }
        tresult makeLegalName(char16* name) override { return system.makeLegalNameText(name); }
        tresult createPath(const char16* text, IPath2** path) override
        {
            return system.createPathFromText(text, path);
        }
        tresult browseForFile(int32 variant, const char16* title, const FileTypeInfo* fileType,
                              IPath2** result) override
        {
            return system.browseForFile(variant, title, fileType, result);
        }
        tresult folderExists(FUnknown* path) override { return system.folderExistsFor(path); }
        tresult createFolder(FUnknown* path) override { return system.createFolderFor(path); }
        tresult getVolumeFormat(FUnknown* path, uint32* format) override
        {
            return system.getVolumeFormatFor(path, format);
        }
        tresult browseForFolder(int32 reserved, const char16* title, FUnknown* initialPath,
                                IPath2** result) override
        {
            return system.browseForFolder(reserved, title, initialPath, result);
        }
        tresult getDate(FUnknown* path, int32 which, FUnknown* time) override
        {
            return system.getDateFor(path, which, time);
        }
        tresult browseForFiles(const char16* title, const FileTypeInfo* fileTypes, int32 count,
                               int32 reserved, FUnknown* initialPath, int32 flags, FUnknown** result) override
        {
            return system.browseForFiles(title, fileTypes, count, reserved, initialPath, flags, result);
        }
        tresult getAccess(FUnknown* path, int32* flags) override { return system.getAccessFor(path, flags); }
        tresult getMimeType(FUnknown* path, IString** text) override
        {
            return system.getMimeTypeFor(path, text);
        }
        tresult getUti(FUnknown* path, IString** text) override { return system.getUtiFor(path, text); }

    private:
        FNFileSystem& system;
    };

    int32 creatorCode = kNoCreator;
    Face face{*this};

    mutable std::mutex volumeLock; // guards the two below
    CmLinkedList* volumeListeners;
    MountObserver* observer = nullptr;
};

} // namespace Quelmarsh

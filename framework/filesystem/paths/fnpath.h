#pragma once

#include "framework/filesystem/paths/fpath.h"

#include <string>

namespace Quelmarsh
{

// The path of the local file system: an FPath whose text is read as native text,
// and whose root and absolute tests, type detection and stored forms go through the
// native file system. Native text is the full text in UTF-8 (the system code page
// when UTF-8 fails, else empty); a path of kMaxPathLength - 1 units or more has none.
// kNativeTextBytes is the system's longest path (PATH_MAX), which every text below that
// length fits in UTF-8 (at most three bytes a unit), so the unit count alone decides.
//
// Parsing native text: the text is composed (NFC); without '/' every '\' becomes
// '/'; a drive letter before ':' is upper-cased; a leading "./" goes, and so does one
// closing '/' of a longer text; "/" is the root folder; otherwise the text after the
// last '/' is the name and the rest, with its '/', the folder.
//
// Every creation function answers a new path with one reference for the caller.
class FNPath : public FPath
{
public:
    QM_DECLARE_CM_CLASS(FNPath, FPath)

    static constexpr int32 kNativeTextBytes = 4096;
    // Default folders: the application's preferences folder, the temporary folder and
    // the Contents folder of the application's bundle.
    enum DefaultFolder : int32
    {
        kPreferencesFolder = 1,
        kTemporaryFolder = 2,
        kContentsFolder = 3,
    };

    explicit FNPath(uint16 kind = kPathFile);
    FNPath(const FNPath& other);
    FNPath& operator=(const FNPath& other) { return assign(other); }

    static FNPath* fromNativePath(const char16* text, uint16 kind);
    // The name in the default folder (and sub folder); ok, when given, tells whether
    // the folders exist (or were created, 0700, with create).
    static FNPath* inDefaultFolder(const char16* name, int32 selector, uint16 kind, const char16* subFolder,
                                   bool create, bool* ok = nullptr);
    // A process that never set up its application paths (a library user, a test)
    // knows no preferences or Contents folder: inDefaultFolder would then place the
    // name in the root folder. The files the application keeps in its default folders
    // are placed by inKnownDefaultFolder, which answers null (ok false) instead.
    static bool knowsDefaultFolder(int32 selector);
    static FNPath* inKnownDefaultFolder(const char16* name, int32 selector, uint16 kind,
                                        const char16* subFolder = nullptr, bool create = false, bool* ok = nullptr);
    // On the process-wide log, for a write that did not happen for want of the folder:
    // "<operation>: no preferences folder known, "<name>" not written".
    static void logUnknownDefaultFolder(const char8* operation, int32 selector, const char16* name);
    // Folder: the parent's folder, name and '/'.
    static FNPath* childOf(const char16* name, const FNPath& parent, uint16 kind);
    static FNPath* relativeFrom(FNPath* base, FPath* target);
    // Built as FPath's interface constructor: plain splitting, no native parsing.
    static FNPath* fromIPath(IPath2* path);
    static FNPath* fromSystemString(const std::string& text) { return fromUtf8(text, kPathFolder); }
    static FNPath* fromComponentPath(const std::string& text) { return fromUtf8(text, kPathFile); }
    static FNPath* newFromUtf8(const std::string& text) { return fromUtf8(text, kPathFile); }
    static FNPath* newFolderFromUtf8(const std::string& text) { return fromUtf8(text, kPathFolder); }
    // The kind from the disk: a folder, a file or a link; kind when the item is
    // certainly missing, 0 when the questions fail.
    static FNPath* fromUtf8String(const std::string& text, uint16 kind);
    // Class creation: an empty path, the same as its interface, the preferences folder
    // (none when this process knows no preferences folder).
    static FUnknown* createInstance();
    static FUnknown* createInterface();
    static FUnknown* createPreferencesFolder();

    FNPath* clone() const override { return new FNPath(*this); }
    // Name, file type, version 2, kind (int16), folder.
    bool store(FArchive* archive) override;
    // Versions 0 to 2; always true, failures show in the archive's status.
    bool restore(FArchive* archive) override;
    // "Name", "Path", "Type" and "FileType" when they are not empty, "PathType" 2.
    bool storeAttributes(FAttributes* attributes) override;
    // A missing "PathType" or the value 1 marks a folder text with '\' separators.
    bool restoreAttributes(FAttributes* attributes) override;
    void applyTypeExtension(bool replace) override;
    // Folders keep an empty type; else the registry by extension, then (with
    // mayRead) the content detectors; a package folder becomes kPathPackage and a
    // name with a leading '.' hidden.
    void determineFileType(bool mayRead) override;
    bool isAbsolute() const override;
    bool setText(const char16* text, uint16 newKind) override;
    // Renames the path to a name that does not exist beside it, by the rule (the
    // doubling rule for null); an empty name starts as "Untitled". The rule's answer
    // (1 or 0); a failed rule leaves "?" with the old extension.
    int32 makeUniqueName(IUniqueFilenameAlgorithm* algorithm) override;
    bool isRootText(const char16* text) const override;

    // Replaces what the native file system does not allow in name and folder.
    virtual bool makeLegal(char16 replacement);
    // 0 while no size was recorded.
    virtual int32 getCachedSize() const { return cachedSize < 0 ? 0 : cachedSize; }
    // What a folder listing found: the low 32 bits of the size, the hidden flag.
    void setCachedSize(int32 size) { cachedSize = size; }
    void setHidden(bool hidden) { flags = hidden ? (flags | kHiddenFlag) : (flags & ~kHiddenFlag); }
    // The zero-terminated native text; empty when folder and name reach 1023 units
    // together or the text does not fit.
    virtual void getNativeText(char8 (&buffer)[kNativeTextBytes]) const;
    // Null changes nothing.
    virtual void setNativeText(const char8* text);

    FNPath& assign(const FNPath& other);
    std::string nativeText() const;
    // The kind word as the file system finds it on disk.
    uint16 getKind() const { return kind; }
    void setKind(uint16 newKind) { kind = newKind; }
    // The file type as it stands, without deriving one.
    const FFileType& storedFileType() const { return fileType; }
    static constexpr uint16 kUnknownKind = 0xFFFF;

    // The native path behind an interface, no reference added; null for others.
    static FNPath* queryNative(IPath2* path);
    // The path itself with a reference added, or a new native copy of it.
    static FNPath* asNative(IPath2* path);
    // A new copy when the object is a native path; out is left alone otherwise.
    static void cloneIfNative(FNPath*& out, CmObject* object);
    // A new native path for any interface path; nothing for null.
    static void fromInterface(FNPath*& out, IPath2* path);

    // This path becomes the target relative to the base folder; false when the base
    // is no folder or the target is not absolute.
    bool makeRelative(FNPath* base, FPath* target);
    bool makeRelativeTo(FNPath* base);
    // A new path, or null when this path is absolute.
    FNPath* resolveRelative(FNPath* base) const;
    bool resolveRelativeInPlace(FNPath* base);
    int32 countParentSteps() const;
    // Sets the folder text to the default folder (and sub folder); false when a
    // folder neither exists nor could be created.
    bool fillDefaultFolder(int32 selector, const char16* subFolder, bool create);

    // The full text under the key in the settings group "Default Paths"; nothing for
    // an empty key.
    void storeDefaultPath(const char8* key) const;
    // Takes name, size, file type and folder of the path stored under the key,
    // keeping its own flags and kind; false, the path untouched, when none is stored.
    bool loadDefaultPath(const char8* key);
    static constexpr const char8* kDefaultPathsGroup = "Default Paths";

protected:
    // Kind 0, or the kind found on disk.
    void setTextOfUnknownKind(const char16* text) override;

private:
    static FNPath* fromUtf8(const std::string& text, uint16 kind);
    void parseNative(String text);

    int32 cachedSize = -1;
};

} // namespace Quelmarsh

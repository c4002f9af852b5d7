#pragma once

#include "base/fstring.h"
#include "cm/cmobject.h"
#include "framework/filesystem/paths/ffiletype.h"
#include "framework/filesystem/paths/ipath.h"

#include <string>

namespace Quelmarsh
{

class IUniqueFilenameAlgorithm;

// Kind word of a path: the low byte is the kind, kPathKindFlag an extra flag that
// the kind tests ignore.
enum PathKind : uint16
{
    kPathFile = 0,
    kPathFolder = 1,
    kPathLink = 2, // symbolic link or alias file
    kPathPackage = 3,
    kPathKindFlag = 0x100,
};

// The folder that holds mounted volumes, and the prefix of file URLs.
inline constexpr char16 kVolumesFolder[] = u"/Volumes/";
inline constexpr char16 kFileUrlPrefix[] = u"file://";

// The longest full text across the path interface, with its terminator.
constexpr int32 kMaxPathLength = 1024;

// Path order of two plain texts (null is empty): unit by unit, '/' before every
// other unit in both modes; without case, units up to 255 lower as 8-bit characters
// and larger ones through the platform. With count >= 0 only that many units count:
// equal ones give 0 unless a text is shorter than count, when the (cut) lengths
// decide; with count < 0 the lengths decide after an equal common part.
int32 comparePathText(const char16* a, const char16* b, int32 count, bool caseSensitive);

// The value with which the program names files and folders: a folder text and a
// last name kept apart (UTF-16, '/' separators), a kind, a hidden flag and a file
// type. The full text is folder + '/' + name, the '/' put in only when the folder is
// not empty and does not end in '/' and the name is not empty. Paths compare
// without case and hash with it. A plain path never touches the disk; native paths
// and URLs derive from it.
//
// Its interface face (IPath / IPath2, one pointer for both) is a view inside the
// path that shares the path's reference count, so the two faces may keep their own
// operation names. Not locked: one thread uses one path at a time.
class FPath : public CmObject
{
public:
    QM_DECLARE_CM_CLASS(FPath, CmObject)

    static constexpr uint16 kHiddenFlag = 0x100;

    // Parses the text (null is empty) as setText does.
    explicit FPath(const char16* text = nullptr, uint16 kind = kPathFile);
    // Takes the two texts as they are: no checks, no separator.
    FPath(const char16* name, const char16* folder, uint16 kind);
    // A path named name inside a folder parent, or beside a file parent.
    FPath(const char16* name, const FPath& parent, uint16 kind);
    FPath(const FPath& other);
    // Copies kind, full text and file type through the other path's interface.
    explicit FPath(IPath2* other);
    FPath& operator=(const FPath& other) { return assign(other); }

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // Against another path: path order without case; anything else sorts after.
    bool isEqual(const CmObject* other) const override;
    int32 compare(const CmObject* other) const override;
    // h = h * 64 + unit over folder and name, modulo the bucket count; respects case.
    int32 hash(uint32 bucketCount) const override;
    // A plain path has no archive form.
    bool restore(FArchive*) override { return false; }
    bool store(FArchive*) override { return false; }
    FPath* clone() const override { return new FPath(*this); }

    virtual void setName(const char16* text);
    virtual const String& getName() const { return name; }
    // The text after the last '.' (checked against the file type); false without one.
    virtual bool getExtension(String& extension) const;
    // The name without '.' and extension; always true.
    virtual bool getNameWithoutExtension(String& result, bool checkType) const;
    // A plain path has no folder to look in: 0, nothing changes.
    virtual int32 makeUniqueName(IUniqueFilenameAlgorithm* algorithm);
    virtual void setFileType(const FFileType& type);
    virtual void applyTypeExtension(bool replace);
    // Extensions from the name, or "???" without one; nothing is read here.
    virtual void determineFileType(bool mayRead);
    virtual bool isFile() const { return (kind & 0xFF) == kPathFile; }
    virtual bool isFolder() const { return (kind & 0xFF) == kPathFolder || isPackage(); }
    virtual bool isLink() const { return (kind & 0xFF) == kPathLink; }
    virtual bool isPackage() const { return (kind & 0xFF) == kPathPackage; }
    virtual bool hasKindFlag() const { return (kind & kPathKindFlag) != 0; }
    virtual bool isVisible() const { return (flags & kHiddenFlag) == 0; }
    // One level down: the name joins the folder, the text becomes the name.
    virtual void appendName(const char16* text, uint16 newKind);
    // One level up; the path becomes a folder either way. False at a root or with
    // nothing above.
    virtual bool removeLastName();
    virtual bool isRoot() const;
    virtual bool isAbsolute() const;
    // Strictly inside the other path.
    virtual bool isDescendantOf(const FPath* other) const;
    virtual const String& getFolder() const { return folder; }
    // A non-empty folder gets a closing '/'.
    virtual void setFolder(const char16* text);
    virtual bool getText(String& text) const;
    // Splits a full text into folder and name; a text without '/' stays the folder
    // and keeps the old name. "/" is the root folder, without a name.
    virtual bool setText(const char16* text, uint16 newKind);
    virtual bool isRootText(const char16* text) const;

    FPath& assign(const FPath& other);
    // Path order: null first, then compare's unit rule over the full texts.
    static int32 compare(const FPath* a, const FPath* b, bool caseSensitive);
    // The file type, derived from the name on first need; a folder's is named "Directory".
    FFileType& getFileType();
    // The index after the extension's '.', or -1.
    int32 extensionIndex(bool checkType) const;
    // Writes the full text and a zero into the buffer, which must hold
    // getFullLength() + 1 units; without one, a block from malloc of that size is
    // made, which the caller frees. Answers the buffer.
    char16* buildFullText(char16* buffer) const;
    int32 getFullLength() const;
    // Leaves room for the terminator in a buffer of kMaxPathLength units.
    bool fitsPathLimit() const { return getFullLength() < kMaxPathLength; }
    std::string toUtf8String() const;
    static bool isCaseSensitive() { return false; }
    // "/Volumes/Data/Samples/a.wav" gives "Data" and "Samples/a.wav"; false for a
    // text outside "/Volumes/".
    static bool splitVolumePath(const char16* text, String& volume, String& rest);

    IPath2* asInterface() { return &face; }

protected:
    // Whether the full text puts a '/' between folder and name.
    bool hasSeparator() const;
    // The interface's setFullText with a negative kind: a plain path takes it as a file.
    virtual void setTextOfUnknownKind(const char16* text) { setText(text, kPathFile); }

    String name;
    FFileType fileType;
    uint16 flags = 0;
    uint16 kind = kPathFile;
    String folder;

private:
    // The interface face; forwards to the path's own operations.
    class Face : public IPath2
    {
    public:
        explicit Face(FPath& path) : path(path) {}

        tresult queryInterface(const FUID& interfaceId, void** object) override
        {
            return path.queryInterface(interfaceId, object);
        }
        uint32 addRef() override { return path.addRef(); }
        uint32 release() override { return path.release(); }

        tresult getFullText(char16* buffer) override;
        tresult setFullText(const char16* text, int32 kind) override;
        tresult setName(const char16* name) override;
        tresult getName(char16* buffer) override;
        tresult getFolder(char16* buffer) override;
        tresult getKind(int32* kind) override;
        tresult appendName(const char16* name, int32 kind) override;
        tresult removeLastName() override;
        tresult getFileType(FileTypeInfo* info) override;
        tresult setFileType(const FileTypeInfo* info) override;
        tresult makeUniqueName() override;
        tresult clone(IPath2** copy) override;
        tresult applyTypeExtension(int32 replace) override;
        tresult getExtension(char16* buffer) override;
        tresult getNameWithoutExtension(char16* buffer) override;

    private:
        FPath& path;
    };

    Face face{*this};
};

} // namespace Quelmarsh

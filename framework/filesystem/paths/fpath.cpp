/*
 * Holds a path as two texts, the folder with its closing '/' and the last name, and converts
 * between them and the full text. setText splits at the last '/', getText and buildFullText join
 * with the same separator rule, and appendName and removeLastName go down and up one level. The
 * file type is derived on the first request and then steers which part of the name counts as
 * extension. Virtual methods let derived classes change the root and type rules.
 */
#include "framework/filesystem/paths/fpath.h"

#include "framework/filesystem/paths/pathunits.h"
#include "framework/services/translatedstring.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Quelmarsh
{

MetaClass FPath::metaClassRecord("FPath", &createCmObject<FPath>, nullptr, &CmObject::metaClassRecord);

namespace
{

const TranslatedString kDirectoryTypeName{u"Directory"};

bool endsWithSlash(const String& text)
{
    return !text.isEmpty() && PathUnits::of(text)[text.length() - 1] == u'/';
}

} // namespace

FPath::FPath(const char16* text, uint16 kind)
{
    // During construction this call reaches FPath's own setText, even when a derived object is
    // being built.
    setText(text, kind);
}

FPath::FPath(const char16* name, const char16* folder, uint16 kind)
    : name(name ? name : u""), kind(kind), folder(folder ? folder : u"")
{
}

FPath::FPath(const char16* childName, const FPath& parent, uint16 childKind) : folder(parent.folder)
{
    // Inside a folder parent the parent's name joins the folder by the appending
    // rule, so the root's child is "/x" and not "//x".
    if (parent.isFolder()) name = parent.name;
    appendName(childName, childKind);
}

FPath::FPath(const FPath& other)
    : CmObject(other), name(other.name), fileType(other.fileType), flags(other.flags), kind(other.kind),
      folder(other.folder)
{
}

FPath::FPath(IPath2* other)
{
    if (!other) return;
    // Kind and text start with defaults, so an interface that fills neither leaves an empty text
    // of kind kPathFile.
    int32 otherKind = kPathFile;
    other->getKind(&otherKind);
    char16 text[kMaxPathLength] = {};
    other->getFullText(text);
    face.setFullText(text, otherKind);
    FileTypeInfo info{};
    other->getFileType(&info);
    face.setFileType(&info);
}

FPath& FPath::assign(const FPath& other)
{
    if (&other == this) return *this;
    name = other.name;
    folder = other.folder;
    kind = other.kind;
    fileType.assign(other.fileType);
    flags = other.flags;
    return *this;
}

tresult FPath::queryInterface(const FUID& interfaceId, void** object)
{
    // One embedded face answers both interface ids, and its reference is counted on this path,
    // which holds it.
    if (interfaceId == IPath::iid || interfaceId == IPath2::iid)
    {
        addRef();
        *object = static_cast<IPath2*>(&face);
        return kResultOk;
    }
    return CmObject::queryInterface(interfaceId, object);
}

void FPath::setName(const char16* text)
{
    name.assign(text ? text : u"");
}

bool FPath::getExtension(String& extension) const
{
    int32 index = extensionIndex(true);
    if (index < 0) return false;
    extension.assign(PathUnits::of(name) + index);
    return true;
}

bool FPath::getNameWithoutExtension(String& result, bool checkType) const
{
    result = name;
    int32 index = extensionIndex(checkType);
    // For "a.tar.gz" the index is 6, the first unit of "gz"; cutting at 5 takes the dot too and
    // leaves "a.tar".
    if (index > 0) result.remove(index - 1);
    return true;
}

int32 FPath::makeUniqueName(IUniqueFilenameAlgorithm*)
{
    return 0;
}

void FPath::setFileType(const FFileType& type)
{
    fileType.assign(type);
}

void FPath::applyTypeExtension(bool) {}

void FPath::determineFileType(bool)
{
    String extension;
    if (getExtension(extension))
        extension.toLower();
    else
        extension.assign(u"???");
    fileType.setDosType(PathUnits::of(extension));
    fileType.setUnixType(PathUnits::of(extension));
}

void FPath::appendName(const char16* text, uint16 newKind)
{
    // The old name must join the folder before setName replaces it: "/a/" and "b" become "/a/b/".
    // An empty name adds nothing, so a child of "/" gets no second '/'.
    if (!folder.isEmpty() && !endsWithSlash(folder)) folder.append(u'/');
    if (!name.isEmpty()) folder.append(name).append(u'/');
    setName(text);
    kind = newKind;
}

bool FPath::removeLastName()
{
    // The kind turns to folder even when nothing can be removed and the answer is false.
    kind = kPathFolder;
    if (isRootText(PathUnits::of(folder)))
    {
        if (name.isEmpty()) return false;
        name.assign(u"");
        // Root forms such as an archive's "key/" lose their closing '/'.
        if (endsWithSlash(folder) && PathUnits::of(folder)[0] != u'/') folder.remove(folder.length() - 1);
        return true;
    }
    if (folder.isEmpty()) return false;
    int32 end = folder.length();
    while (end > 0 && PathUnits::of(folder)[end - 1] == u'/')
        --end;
    folder.remove(end);
    int32 slash = folder.findPrev(-1, u'/');
    if (slash < 0) return false;
    // The name is read from the folder text, so it is taken before the cut: "/a/b" gives the name
    // "b" and the folder "/a/".
    name.assign(PathUnits::of(folder) + slash + 1);
    folder.remove(slash + 1);
    return true;
}

bool FPath::isRoot() const
{
    String text;
    getText(text);
    return isRootText(PathUnits::of(text));
}

bool FPath::isAbsolute() const
{
    return folder.isEmpty() || PathUnits::of(folder)[0] == u'/';
}

void FPath::setFolder(const char16* text)
{
    folder.assign(text ? text : u"");
    if (!folder.isEmpty() && !endsWithSlash(folder)) folder.append(u'/');
}

bool FPath::getText(String& text) const
{
    text.assign(PathUnits::of(folder));
    if (hasSeparator()) text.append(u'/');
    text.append(name);
    return true;
}

bool FPath::setText(const char16* text, uint16 newKind)
{
    kind = newKind;
    folder.assign(text ? text : u"");
    if (isRootText(text))
    {
        // The root has no name, whatever the path was called before.
        name.assign(u"");
        kind = kPathFolder;
        return true;
    }
    if (folder.isEmpty()) return true;
    // One closing '/' goes before the search, so "/a/b/" splits into "/a/" and "b" and not into a
    // folder without a name.
    if (endsWithSlash(folder)) folder.remove(folder.length() - 1);
    int32 slash = folder.findPrev(-1, u'/');
    if (slash < 0) return true;
    const char16* rest = PathUnits::of(folder) + slash + 1;
    while (*rest == u'/')
        ++rest;
    name.assign(rest);
    folder.remove(slash + 1);
    return true;
}

bool FPath::isRootText(const char16* text) const
{
    return text && text[0] == u'/' && text[1] == 0;
}

FFileType& FPath::getFileType()
{
    // Folders get a type name but no extension lookup; other paths derive their type while it is
    // undefined, through the virtual determineFileType, which is allowed to read the item.
    if (isFolder())
    {
        if (fileType.getName().isEmpty()) fileType.setName(kDirectoryTypeName.get());
    }
    else if (!fileType.isDefined())
        determineFileType(true);
    return fileType;
}

int32 FPath::extensionIndex(bool checkType) const
{
    int32 dot = name.findPrev(-1, u'.');
    // The result is the index of the unit after the last dot, thus at least 1, or -1 for none.
    if (dot < 0) return -1;
    const int32 candidate = dot + 1;
    // Without a type to compare, a space after the last dot means the dot belongs to the text:
    // "Mr. Smith" has no extension, "my song.wav" has one at 8.
    if (!checkType || !fileType.isDefined()) return name.findPrev(-1, u' ') > dot ? -1 : candidate;
    ConstString extension(PathUnits::of(name) + candidate);
    for (const String* known : {&fileType.getDosType(), &fileType.getUnixType()})
        if (extension.compare(*known, ConstString::kCaseInsensitive) == 0) return candidate;
    return -1;
}

bool FPath::hasSeparator() const
{
    return !folder.isEmpty() && !endsWithSlash(folder) && !name.isEmpty();
}

int32 FPath::getFullLength() const
{
    return folder.length() + name.length() + (hasSeparator() ? 1 : 0);
}

// A buffer from the caller must hold getFullLength() units plus the closing zero; one allocated
// here comes from malloc and is the caller's to free.
char16* FPath::buildFullText(char16* buffer) const
{
    const int32 length = getFullLength();
    if (!buffer)
        buffer = static_cast<char16*>(std::malloc((static_cast<size_t>(length) + 1) * sizeof(char16)));
    if (!buffer) return nullptr;
    char16* at = buffer;
    at = std::copy_n(PathUnits::of(folder), folder.length(), at);
    if (hasSeparator()) *at++ = u'/';
    at = std::copy_n(PathUnits::of(name), name.length(), at);
    *at = 0;
    return buffer;
}

std::string FPath::toUtf8String() const
{
    String text;
    getText(text);
    if (text.isEmpty() || !text.toMultiByte(kCP_Utf8)) return {};
    return text.text8();
}

bool FPath::splitVolumePath(const char16* text, String& volume, String& rest)
{
    constexpr int32 prefixLength = sizeof kVolumesFolder / sizeof(char16) - 1;
    ConstString whole(text ? text : u"");
    if (!whole.startsWith(ConstString(kVolumesFolder), ConstString::kCaseInsensitive)) return false;
    volume.assign(text + prefixLength);
    int32 slash = volume.findNext(0, u'/');
    if (slash > 0) volume.remove(slash);
    // With "Disk/a" after the prefix the volume is cut to "Disk", and its 4 units and the '/' are
    // skipped to reach "a"; with nothing behind the volume the rest is empty.
    int32 restStart = prefixLength + volume.length() + 1;
    rest.assign(restStart < whole.length() ? text + restStart : u"");
    return true;
}

} // namespace Quelmarsh

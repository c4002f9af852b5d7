/*
 * Keeps a path as one UTF-16 string plus a kind, and keeps lists of references to paths. Name,
 * folder and extension are not stored: they are cut from the string after or before nameStart() at
 * the moment they are asked for, so an edit only has to change the text. Results leave through
 * copyOut, which bounds them to the caller's buffer.
 */
#include "client/testhost/hostpath.h"

#include "base/fstring.h"

#include <algorithm>

namespace Quelmarsh::TestHost
{

namespace
{

// The buffer must have room for kPathBufferUnits units. A text of exactly that length is refused,
// because the closing zero needs one of them.
tresult copyOut(const std::u16string& text, char16* buffer)
{
    if (!buffer) return kInvalidArgument;
    if (text.size() >= size_t(IPath::kPathBufferUnits))
    {
        // An overlong text leaves an empty string, not a cut one that could name another file.
        buffer[0] = 0;
        return kResultFalse;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return kResultOk;
}

// Kinds outside 1 to 3 become kFile: 7 and -1 are both stored as 0.
int32 knownKind(int32 kind)
{
    return kind >= 1 && kind <= 3 ? kind : HostPath::kFile;
}

} // namespace

HostPath::HostPath(std::u16string text, int32 kind) : fullText(std::move(text)), pathKind(knownKind(kind)) {}

HostPath* HostPath::fromUtf8(const std::string& text, int32 kind)
{
    // The bytes go in first and are then converted in place. A null text16() becomes an empty
    // path, since a u16string must not be built from null.
    String wide(text.c_str());
    wide.toWideString(kCP_Utf8);
    return new HostPath(wide.text16() ? std::u16string(wide.text16()) : std::u16string(), kind);
}

// The base is given IPath2 alone, so the id of the older IPath is answered here.
void* HostPath::findInterface(const FUID& interfaceId)
{
    if (interfaceId == IPath::iid) return static_cast<IPath*>(this);
    return ImplementsImpl::findInterface(interfaceId);
}

size_t HostPath::nameStart() const
{
    // "/a/b.wav" gives 3 and "b.wav" gives 0.
    const size_t slash = fullText.rfind(u'/');
    return slash == std::u16string::npos ? 0 : slash + 1;
}

tresult HostPath::getFullText(char16* buffer)
{
    return copyOut(fullText, buffer);
}

tresult HostPath::setFullText(const char16* text, int32 kind)
{
    if (!text) return kInvalidArgument;
    fullText = text;
    pathKind = knownKind(kind);
    return kResultOk;
}

tresult HostPath::setName(const char16* name)
{
    if (!name) return kInvalidArgument;
    // Everything through the last '/' stays, and so does the kind: "/a/b.wav" with "c.wav" becomes
    // "/a/c.wav".
    fullText = fullText.substr(0, nameStart()) + name;
    return kResultOk;
}

tresult HostPath::getName(char16* buffer)
{
    return copyOut(fullText.substr(nameStart()), buffer);
}

tresult HostPath::getFolder(char16* buffer)
{
    // The folder keeps its closing '/': "/a/b" gives "/a/", a bare "b" gives an empty text.
    return copyOut(fullText.substr(0, nameStart()), buffer);
}

tresult HostPath::getKind(int32* kind)
{
    if (!kind) return kInvalidArgument;
    *kind = pathKind == 3 ? kFolder : pathKind; // a package is a folder
    return kResultOk;
}

tresult HostPath::appendName(const char16* name, int32 kind)
{
    if (!name) return kInvalidArgument;
    // An empty path gets no separator, so the result stays relative; "/" does not get a second
    // one.
    if (!fullText.empty() && fullText.back() != u'/') fullText += u'/';
    fullText += name;
    pathKind = knownKind(kind);
    return kResultOk;
}

tresult HostPath::removeLastName()
{
    const size_t start = nameStart();
    if (start == 0 || fullText == u"/") return kResultFalse;
    // "/a/b" has start 3 and shrinks to "/a"; "/a" has start 1 and keeps its '/' as the root.
    fullText.resize(start > 1 ? start - 1 : start);
    pathKind = kFolder;
    return kResultOk;
}

tresult HostPath::getFileType(FileTypeInfo*)
{
    return kResultFalse;
}

tresult HostPath::setFileType(const FileTypeInfo*)
{
    return kResultFalse;
}

tresult HostPath::makeUniqueName()
{
    return kResultFalse;
}

tresult HostPath::clone(IPath2** copy)
{
    if (!copy) return kInvalidArgument;
    *copy = new HostPath(fullText, pathKind);
    return kResultOk;
}

tresult HostPath::applyTypeExtension(int32)
{
    return kResultFalse;
}

tresult HostPath::getExtension(char16* buffer)
{
    const std::u16string name = fullText.substr(nameStart());
    const size_t dot = name.rfind(u'.');
    // A leading dot starts a name, not an extension: ".profile" has none. Here the buffer stays
    // untouched on kResultFalse, unlike in copyOut.
    if (dot == std::u16string::npos || dot == 0 || name.size() - dot - 1 >= size_t(kMaxExtensionUnits))
        return kResultFalse;
    return copyOut(name.substr(dot + 1), buffer);
}

tresult HostPath::getNameWithoutExtension(char16* buffer)
{
    const std::u16string name = fullText.substr(nameStart());
    const size_t dot = name.rfind(u'.');
    // Only the last dot counts: "take.1.wav" gives "take.1".
    return copyOut(dot == std::u16string::npos || dot == 0 ? name : name.substr(0, dot), buffer);
}

HostPathList::~HostPathList()
{
    removeAll();
}

int32 HostPathList::indexOf(IPath* item)
{
    const auto found = std::find(paths.begin(), paths.end(), item);
    return found == paths.end() ? -1 : int32(found - paths.begin());
}

void HostPathList::addItem(IPath* item)
{
    // The list takes a reference of its own, and the caller keeps theirs. Null is stored as an
    // entry, hence the checks before each release.
    if (item) item->addRef();
    paths.push_back(item);
}

bool HostPathList::removeItem(IPath* item)
{
    // Items are compared by address and the first match goes; one added twice stays once, with its
    // other reference.
    const int32 index = indexOf(item);
    if (index < 0) return false;
    if (item) item->release();
    paths.erase(paths.begin() + index);
    return true;
}

void HostPathList::removeAll()
{
    while (!paths.empty())
    {
        if (paths.back()) paths.back()->release();
        paths.pop_back();
    }
}

} // namespace Quelmarsh::TestHost

/*
 * Builds paths from native, UTF-8 and interface text and from the application's default folders,
 * and turns them back into 8-bit text for the system. Native and UTF-8 text goes through
 * parseNative, which normalises it and splits it into a folder part that keeps its closing slash
 * and a name; childOf and fillDefaultFolder join the folder part directly instead. The static
 * makers return a new object that the caller releases. Questions about roots, kinds and existing
 * folders go to the shared file-system object, which may be null, so its users carry a fallback.
 */
#include "framework/filesystem/paths/fnpath.h"

#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/native/systemfolders.h"
#include "framework/filesystem/paths/pathunits.h"
#include "framework/services/logentry.h"
#include "system/fs/filesystembase.h"
#include "system/fs/fsaccess.h"
#include "system/info/applicationpaths.h"

namespace Quelmarsh
{

MetaClass FNPath::metaClassRecord("FNPath", &createCmObject<FNPath>, nullptr, &FPath::metaClassRecord);

namespace
{

// Class ids of the two creation functions that hand out the path interface.
constexpr FUID kNativePathInterfaceClass{0x24F065E7, 0xA137440F, 0x905BF8CA, 0x600E49A5};
constexpr FUID kPreferencesFolderClass{0xD0623B6C, 0xC53E4939, 0xB7F022F1, 0xA362C4FA};

MetaClass nativePathInterfaceRecord("FNPath.Interface", &FNPath::createInterface, &kNativePathInterfaceClass);
MetaClass preferencesFolderRecord("FNPath.PreferencesFolder", &FNPath::createPreferencesFolder,
                                  &kPreferencesFolderClass);

String wideFromUtf8(const std::string& text)
{
    String result;
    // Bytes that are not valid UTF-8 are read in the default code page instead.
    if (!result.fromUTF8(text.c_str())) result = String(text.c_str(), kCP_Default, -1, true);
    result.toWideString();
    return result;
}

bool isAsciiLetter(char16 unit)
{
    return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
}

// The folder of a default-folder selector as a path; an empty path for others.
FNPath* defaultFolderOf(int32 selector)
{
    const auto& paths = System::applicationPaths();
    switch (selector)
    {
    case FNPath::kPreferencesFolder:
        return FNPath::fromNativePath(PathUnits::of(wideFromUtf8(paths.preferencesPath)), kPathFolder);
    case FNPath::kContentsFolder:
        return FNPath::fromNativePath(PathUnits::of(wideFromUtf8(paths.contentsPath)), kPathFolder);
    case FNPath::kTemporaryFolder:
    {
        auto* temporary = new FNPath(kPathFolder);
        SystemFolders::getTemporaryFolder(*temporary);
        return temporary;
    }
    default:
        // The empty path is the sign of an unknown selector that knowsDefaultFolder looks for.
        return new FNPath(kPathFolder);
    }
}

// A yes or no of the platform layer; nothing on an error.
template <class Answer>
int32 answerOf(const Answer& answer)
{
    // An error gets its own value, -1, so that callers comparing with 0 or 1 never take it for a
    // "no".
    return answer.ok() ? (answer.value() ? 1 : 0) : -1;
}

} // namespace

FNPath::FNPath(uint16 kind) : FPath(nullptr, kind) {}

FNPath::FNPath(const FNPath& other) : FPath(other), cachedSize(other.cachedSize) {}

FNPath& FNPath::assign(const FNPath& other)
{
    if (&other == this) return *this;
    FPath::assign(other);
    cachedSize = other.cachedSize;
    return *this;
}

FNPath* FNPath::fromNativePath(const char16* text, uint16 kind)
{
    auto* path = new FNPath(kind);
    path->parseNative(String(text ? text : u""));
    return path;
}

FNPath* FNPath::fromUtf8(const std::string& text, uint16 kind)
{
    auto* path = new FNPath(kind);
    path->parseNative(wideFromUtf8(text));
    return path;
}

FNPath* FNPath::fromUtf8String(const std::string& text, uint16 kind)
{
    uint16 found = kPathFile;
    if (FS::FilesystemBase* native = FS::resolveDefault())
    {
        const Core::Path location(text);
        // The caller's kind counts only when the entry is known to be missing. If the existence
        // test fails with an error, the next tests still run, and when none says yes the path
        // stays a file.
        if (answerOf(native->exists(location)) == 0)
            found = kind;
        else if (answerOf(native->isDirectory(location)) == 1)
            found = kPathFolder;
        else if (answerOf(native->isFile(location)) == 1)
            found = kPathFile;
        else if (answerOf(native->isSymlink(location)) == 1)
            found = kPathLink;
    }
    else
        found = kind;
    return fromUtf8(text, found);
}

FNPath* FNPath::inDefaultFolder(const char16* name, int32 selector, uint16 kind, const char16* subFolder,
                                bool create, bool* ok)
{
    auto* path = new FNPath(kind);
    path->setName(name);
    // Only the folder part is filled in, and that also on failure, so the path is returned either
    // way and the flag tells whether the folder was there or could be made.
    const bool filled = path->fillDefaultFolder(selector, subFolder, create);
    if (ok) *ok = filled;
    return path;
}

bool FNPath::knowsDefaultFolder(int32 selector)
{
    // The test is on the text alone: a known folder need not exist yet.
    FNPath* base = defaultFolderOf(selector);
    String text;
    base->getText(text);
    base->release();
    return !text.isEmpty();
}

FNPath* FNPath::inKnownDefaultFolder(const char16* name, int32 selector, uint16 kind, const char16* subFolder,
                                     bool create, bool* ok)
{
    // Set first, so the flag is defined when null is returned for an unknown folder.
    if (ok) *ok = false;
    return knowsDefaultFolder(selector) ? inDefaultFolder(name, selector, kind, subFolder, create, ok) : nullptr;
}

void FNPath::logUnknownDefaultFolder(const char8* operation, int32 selector, const char16* name)
{
    const char8* folderName = selector == kPreferencesFolder ? "preferences"
                              : selector == kTemporaryFolder ? "temporary"
                              : selector == kContentsFolder  ? "Contents"
                                                             : "default";
    String text(name ? name : u"");
    text.toMultiByte(kCP_Utf8);
    logGlobalPrintf("%s: no %s folder known, \"%s\" not written\n", operation ? operation : "", folderName,
                    text.text8());
}

FNPath* FNPath::childOf(const char16* childName, const FNPath& parent, uint16 kind)
{
    auto* path = new FNPath(kind);
    String text(parent.folder);
    // The parent "/a/b" is held as "/a/" and "b", so the child's folder part becomes "/a/b/".
    text.append(parent.name).append(u'/');
    path->folder = text;
    path->setName(childName);
    return path;
}

FNPath* FNPath::relativeFrom(FNPath* base, FPath* target)
{
    auto* path = new FNPath;
    path->makeRelative(base, target);
    return path;
}

FNPath* FNPath::fromIPath(IPath2* other)
{
    auto* path = new FNPath;
    // A null source gives an empty path, not null.
    if (!other) return path;
    // The interface constructor's plain splitting, not the native one.
    FPath plain(other);
    // The cast selects the base class's assign, which takes over the parts as they were split.
    static_cast<FPath&>(*path).assign(plain);
    return path;
}

FUnknown* FNPath::createInstance()
{
    // Going through FObject settles which FUnknown is handed out; createInterface hands out the
    // path interface instead.
    return static_cast<FObject*>(new FNPath);
}

FUnknown* FNPath::createInterface()
{
    return (new FNPath)->asInterface();
}

FUnknown* FNPath::createPreferencesFolder()
{
    // An empty path would stand for the root folder.
    if (!knowsDefaultFolder(kPreferencesFolder)) return nullptr;
    FNPath* folder = defaultFolderOf(kPreferencesFolder);
    return folder->asInterface();
}

bool FNPath::fillDefaultFolder(int32 selector, const char16* subFolder, bool create)
{
    FNPath* base = defaultFolderOf(selector);
    String text;
    base->getText(text);
    // A folder part must end in a slash: "/u/prefs" with the subfolder "x" gives "/u/prefs/x/". An
    // unknown selector has an empty text and would give "/", the root, which is why
    // inKnownDefaultFolder asks knowsDefaultFolder first.
    text.append(u'/');
    FNFileSystem* native = FNFileSystem::instance();
    // The application's own folders hold the user's data: made for the user alone.
    bool ok = native && native->folderExists(base);
    if (!ok && create && native) ok = native->createPrivateFolder(base);
    base->release();
    // Without create the subfolder is not looked at, so the answer then speaks for the base folder
    // only.
    if (ok && subFolder)
    {
        text.append(subFolder).append(u'/');
        if (create)
        {
            FNPath* sub = fromNativePath(PathUnits::of(text), kPathFolder);
            // The flag can be true here only if the file-system object exists, so the pointer
            // needs no test of its own.
            ok = native->folderExists(sub) || native->createPrivateFolder(sub);
            sub->release();
        }
    }
    // Stored even on failure, so the path still names the place that was wanted.
    folder = text;
    return ok;
}

void FNPath::setNativeText(const char8* text)
{
    // Null leaves the path as it is, whereas setText turns null into an empty path.
    if (!text) return;
    parseNative(wideFromUtf8(text));
}

// Works on its own copy of the text. For example "c:\Data\a.txt" becomes "C:/Data/a.txt" and is
// split into the folder "C:/Data/" and the name "a.txt".
void FNPath::parseNative(String text)
{
    text.toWideString();
    // Composed and decomposed spellings become one text: "e" with a combining accent turns into
    // the single accented letter.
    text.normalize(ConstString::kNFC);
    text.toWideString();
    // Backslashes count as separators only when the text has no '/'. In "/a/b\c" the backslash
    // stays part of the name.
    if (text.findNext(0, u'/') < 0 && text.findNext(0, u'\\') >= 0) text.replace(u"\\", u"/", true);
    const char16* units = PathUnits::of(text);
    if (text.length() >= 2 && units[1] == u':' && isAsciiLetter(units[0])) text.toUpper(0);
    if (text.length() >= 2 && PathUnits::of(text)[0] == u'.' && PathUnits::of(text)[1] == u'/')
        text.remove(0, 2);
    // Without this "/a/b/" would split into a folder and an empty name. A lone "/" is kept for the
    // root test below.
    if (text.length() > 1 && PathUnits::of(text)[text.length() - 1] == u'/') text.remove(text.length() - 1);

    if (isRootText(PathUnits::of(text)))
    {
        folder = text;
        name.assign(u"");
        // A root is a folder whatever kind the caller gave; the other branches leave the kind
        // alone.
        kind = kPathFolder;
        return;
    }
    const int32 slash = text.findPrev(-1, u'/');
    if (slash < 0)
    {
        folder.assign(u"");
        name = text;
        return;
    }
    name.assign(PathUnits::of(text) + slash + 1);
    folder.assign(PathUnits::of(text), slash + 1);
}

// Every text within the unit limit fits the buffer in UTF-8 (three bytes a unit at most).
static_assert(3 * (kMaxPathLength - 2) + 1 <= FNPath::kNativeTextBytes);

void FNPath::getNativeText(char8 (&buffer)[kNativeTextBytes]) const
{
    buffer[0] = 0;
    // A text that is too long yields an empty buffer, not a cut one, since a shortened path would
    // name something else. What passes has at most kMaxPathLength - 2 units, the figure used in
    // the assertion above.
    if (folder.length() + name.length() >= kMaxPathLength - 1) return;
    String text;
    getText(text);
    if (text.isEmpty()) return;
    String converted(text);
    if (!converted.toMultiByte(kCP_Utf8) || converted.isWideString())
    {
        // The second attempt starts from the UTF-16 text again, not from what the failed
        // conversion left behind.
        converted = text;
        if (!converted.toMultiByte(kCP_Default) || converted.isWideString()) return;
    }
    if (converted.length() + 1 > kNativeTextBytes) return;
    converted.copyTo8(buffer);
}

std::string FNPath::nativeText() const
{
    char8 buffer[kNativeTextBytes];
    getNativeText(buffer);
    return buffer;
}

bool FNPath::setText(const char16* text, uint16 newKind)
{
    // The kind is set before parsing because parseNative overrides it for a root: "/" passed as a
    // file ends up a folder.
    kind = newKind;
    parseNative(String(text ? text : u""));
    return true;
}

void FNPath::setTextOfUnknownKind(const char16* text)
{
    setText(text, kPathFile);
    FNFileSystem* native = FNFileSystem::instance();
    if (!native) return;
    // The unknown kind is the starting point for determineKind. When that fails, or there is no
    // file-system object to ask, the path counts as a file.
    kind = kUnknownKind;
    if (!native->determineKind(*this)) kind = kPathFile;
}

bool FNPath::isRootText(const char16* text) const
{
    FNFileSystem* native = FNFileSystem::instance();
    return native ? native->isRootText(text) : FPath::isRootText(text);
}

bool FNPath::isAbsolute() const
{
    FNFileSystem* native = FNFileSystem::instance();
    // Without a file-system object no path counts as absolute.
    return native && native->isAbsolutePath(this);
}

bool FNPath::makeLegal(char16 replacement)
{
    // The name needs the file-system object and stays unchanged without it; the folder part is
    // handled by a static function and is always treated.
    if (FNFileSystem* native = FNFileSystem::instance()) native->makeLegalName(name, replacement, true);
    FNFileSystem::makeLegalFolder(folder, replacement);
    return true;
}

// The pointer is borrowed: no reference is added, so asNative adds one before passing it on.
FNPath* FNPath::queryNative(IPath2* path)
{
    return castToObject<FNPath>(path);
}

FNPath* FNPath::asNative(IPath2* path)
{
    // The caller owns one reference to a path it gets here. If the path is already native it is
    // the same object, so changes to it reach the original; otherwise it is a separate copy.
    if (FNPath* native = queryNative(path))
    {
        native->addRef();
        return native;
    }
    FNPath* result = nullptr;
    fromInterface(result, path);
    return result;
}

void FNPath::cloneIfNative(FNPath*& out, CmObject* object)
{
    // For an object of another class, or null, the output is left untouched, so the caller must
    // have set it beforehand.
    if (object && object->isTypeOf(getFClassID(), true)) out = static_cast<FNPath*>(object)->clone();
}

void FNPath::fromInterface(FNPath*& out, IPath2* path)
{
    if (!path) return;
    if (FNPath* native = queryNative(path))
    {
        out = native->clone();
        return;
    }
    // The results of the two calls are not tested; the zeroed buffer and the preset kind stand in,
    // giving an empty file path when the other side fills in nothing.
    char16 text[kMaxPathLength] = {};
    path->getFullText(text);
    int32 otherKind = kPathFile;
    path->getKind(&otherKind);
    out = fromNativePath(text, static_cast<uint16>(otherKind));
}

} // namespace Quelmarsh

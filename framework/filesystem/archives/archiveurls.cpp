// The archive URL services: schemes, keys, roots and inner paths of archive paths.
#include "framework/filesystem/archives/archiveurls.h"
#include "framework/filesystem/archives/farchivemanager.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/paths/furl.h"
#include "framework/filesystem/paths/pathunits.h"

namespace Quelmarsh
{

namespace ArchiveUrls
{

std::u16string unitsOf(const String& text)
{
    String wide(text);
    wide.toWideString();
    return std::u16string(PathUnits::of(wide));
}

// The units pass as a zero-terminated string, so the text ends at the first zero unit.
String textOf(const std::u16string& units)
{
    String text(units.c_str());
    text.toWideString();
    return text;
}

uint16 kindOf(const FPath& path)
{
    // The first test that holds decides, so a package that also counts as a folder keeps the
    // package kind.
    if (path.isPackage()) return kPathPackage;
    if (path.isFolder()) return kPathFolder;
    return path.isLink() ? kPathLink : kPathFile;
}

std::u16string fullTextOf(const FPath& path)
{
    String text;
    path.getText(text);
    return unitsOf(text);
}

namespace
{

// The highest index at which "://" may start, so a scheme has 1 to 12 units. separatorEnd applies
// the same limit.
constexpr size_t kLatestSchemeEnd = 12;
constexpr char16 kVfsSeparator[] = u"//";
const char16* const kArchivePrefixes[] = {u"qyxsound:", u"vexmere:", u"kvq:", u"vfs:", u"archive:"};

std::u16string upper(std::u16string text)
{
    String converted = textOf(text);
    converted.toUpper();
    return unitsOf(converted);
}

char16 lowerUnit(char16 unit)
{
    return PathUnits::lower(unit);
}

bool startsWithNoCase(const std::u16string& text, const std::u16string& prefix)
{
    if (text.size() < prefix.size()) return false;
    for (size_t index = 0; index < prefix.size(); ++index)
        if (lowerUnit(text[index]) != lowerUnit(prefix[index])) return false;
    return true;
}

// The text the scheme and key of a path are read from: its folder, else its name.
std::u16string folderOrNameOf(const FPath& path)
{
    std::u16string text = unitsOf(path.getFolder());
    return text.empty() ? unitsOf(path.getName()) : text;
}

// The vfs rule: vfs://FILE//inner, nested archives written as vfs://vfs-url//inner.
bool vfsKeyOfText(const std::u16string& text, std::u16string& key)
{
    // Index 4 follows "vfs:", which keyOfText has already checked, so the compare stays within the
    // text.
    if (text.compare(4, 2, kVfsSeparator) != 0) return false;
    size_t second = text.find(kVfsSeparator, 6);
    if (second == std::u16string::npos)
    {
        key = text.substr(6);
        return !key.empty();
    }
    if (second == 6) second = text.find(kVfsSeparator, 8);
    const size_t last = text.rfind(kVfsSeparator);
    if (last == std::u16string::npos || last <= 4) return false;
    key = second == last ? text.substr(6, last - 6) : text.substr(0, last);
    return !key.empty();
}

// The vfs rule on a path's folder text.
bool vfsKeyOfFolder(const std::u16string& folder, std::u16string& key)
{
    if (folder.empty()) return false;
    const size_t first = folder.find(kVfsSeparator);
    if (first == std::u16string::npos || first == 0) return false;
    size_t next = folder.find(kVfsSeparator, first + 2);
    if (next == first + 2) next = folder.find(kVfsSeparator, next + 2);
    const size_t last = folder.rfind(kVfsSeparator);
    // Unlike the rule for full texts, a folder with only the pair after the scheme gives no key.
    if (last == std::u16string::npos || first >= last) return false;
    key = last == next ? folder.substr(first + 2, last - first - 2) : folder.substr(0, last);
    return !key.empty();
}

} // namespace

size_t separatorEnd(const std::u16string& text, const std::u16string& separator)
{
    size_t matched = 0;
    bool slashSeen = false;
    for (size_t index = 0; index < text.size(); ++index)
    {
        if (index >= separator.size() + kLatestSchemeEnd) return std::u16string::npos;
        const char16 unit = text[index];
        if (unit == separator[matched])
        {
            if (++matched == separator.size()) return index + 1;
            continue;
        }
        // A '/' outside the separator ends the search at the next unit that differs.
        if (slashSeen) return std::u16string::npos;
        if (unit == u'/') slashSeen = true;
        // The unit that broke a partial match may itself begin a new one.
        matched = unit == separator[0] ? 1 : 0;
    }
    return std::u16string::npos;
}

bool schemeOfText(const std::u16string& text, std::u16string& scheme)
{
    const size_t at = text.find(u"://");
    if (at == std::u16string::npos || at == 0 || at > kLatestSchemeEnd) return false;
    scheme = text.substr(0, at);
    return true;
}

bool keyOfText(const std::u16string& text, std::u16string& key, const std::u16string& separator)
{
    // A vfs key keeps its case and ignores the separator argument; the other keys are upper-cased,
    // so spellings that differ only in case share one key.
    if (text.starts_with(u"vfs:")) return vfsKeyOfText(text, key);
    const size_t start = separatorEnd(text, separator);
    if (start == std::u16string::npos || separator.size() < 2) return false;
    const size_t end = text.find(separator[1], start);
    if (end == std::u16string::npos && start == text.size()) return false;
    key = upper(text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start));
    return true;
}

bool schemeOfPath(FPath* path, std::u16string& scheme)
{
    // toPlainPath hands over a reference even when it returns the same object, so it is released
    // on every way out.
    FPath* plain = toPlainPath(path);
    if (!plain) return false;
    const bool found = schemeOfText(folderOrNameOf(*plain), scheme);
    plain->release();
    return found;
}

bool keyOfPath(FPath* path, std::u16string& key)
{
    FPath* plain = toPlainPath(path);
    if (!plain) return false;
    std::u16string scheme;
    bool found = false;
    if (schemeOfText(folderOrNameOf(*plain), scheme) && scheme == u"vfs")
        found = vfsKeyOfFolder(unitsOf(plain->getFolder()), key);
    else
    {
        const std::u16string text = folderOrNameOf(*plain);
        found = !text.empty() && keyOfText(text, key, u"://");
    }
    plain->release();
    return found;
}

std::u16string rootOf(const std::u16string& scheme, const std::u16string& key,
                      const std::u16string& separator)
{
    return scheme == u"file" ? scheme + separator : scheme + separator + key;
}

bool isRootText(const std::u16string& text)
{
    std::u16string scheme;
    std::u16string key;
    if (!schemeOfText(text, scheme) || !keyOfText(text, key, u"://")) return false;
    const std::u16string root = rootOf(scheme, key, u"://");
    if (!startsWithNoCase(text, root)) return false;
    return text.find_first_not_of(u'/', root.size()) == std::u16string::npos;
}

bool hasArchivePrefix(const std::u16string& text)
{
    // Unlike the root comparison, this one is case-sensitive.
    for (const char16* prefix : kArchivePrefixes)
        if (text.starts_with(prefix)) return true;
    return false;
}

// The caller releases the result, which is null when the path has no scheme or key or does not
// start with its root.
FPath* innerPathOf(FPath* path)
{
    FPath* plain = toPlainPath(path);
    if (!plain) return nullptr;
    std::u16string scheme;
    std::u16string key;
    FPath* inner = nullptr;
    if (schemeOfText(folderOrNameOf(*plain), scheme) && keyOfPath(plain, key))
    {
        const std::u16string text = fullTextOf(*plain);
        const std::u16string root = rootOf(scheme, key, u"://");
        if (scheme == u"vfs")
            inner = new FPath(text.c_str());
        else if (startsWithNoCase(text, root))
        {
            const std::u16string rest = text.size() == root.size() ? u"/" : text.substr(root.size());
            inner = new FPath(rest.c_str(), kindOf(*path));
        }
    }
    plain->release();
    return inner;
}

size_t findNoCase(const std::u16string& text, const std::u16string& part)
{
    // An empty part counts as not found, whereas std::u16string::find would answer 0.
    if (part.empty()) return std::u16string::npos;
    for (size_t at = 0; at + part.size() <= text.size(); ++at)
        if (startsWithNoCase(text.substr(at), part)) return at;
    return std::u16string::npos;
}

} // namespace ArchiveUrls

// The caller owns one reference to the result in both cases: a path that is no URL is returned
// itself with a reference added, a URL becomes a new path with its text unescaped. Null gives
// null.
FPath* toPlainPath(FPath* path)
{
    if (!path) return nullptr;
    if (!path->isTypeOf(FUrl::getFClassID(), true))
    {
        path->addRef();
        return path;
    }
    String text;
    static_cast<FUrl*>(path)->getText(text);
    text.toWideString();
    FUrl::unescape(text);
    return new FPath(PathUnits::of(text), u"", FNPath::kUnknownKind);
}

} // namespace Quelmarsh

/*
 * Decides which paths and events pass, by testing a text against compiled expressions, added
 * patterns and watched folders. The full path test and the native event test share the expression
 * lists and the include step, but only the full test reads the patterns. The expression lists have
 * no lock, so includes must be added before other threads start asking. Patterns and watched
 * folders may change later, each under its own lock.
 */
#include "media/service/scanning/observerpathfilters.h"

#include "base/codepage.h"
#include "framework/filesystem/pathchanges/fnmonitor.h"

#include <string_view>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

constexpr const char* kCatchAll[] = {"/.*"};

// Each expression must cover the whole text: ".*\\.db" matches "/a/x.db" but not "/a/x.db2". The
// optional group at the end of the first one covers the library folder itself as well as
// everything in it.
constexpr const char* kExcludes[] = {
    "/Users/[^/]+/Pictures/Photos Library\\.photoslibrary(/.*)?",
    ".*/\\.DS_Store",
    ".*\\.db",
    ".*\\.db-journal",
    ".*/\\.quelmarsh",
    ".*/\\.quelmarsh/.*",
};

std::string utf8Of(const char16* text)
{
    String copy(text ? text : u"");
    copy.toMultiByte(kCP_Utf8);
    return copy.text8();
}

} // namespace

ObserverPathFilters::ObserverPathFilters()
{
    for (const char* expression : kCatchAll)
        add(catchAll, expression);
    for (const char* expression : kExcludes)
        add(excludes, expression);
}

const std::vector<std::string>& ObserverPathFilters::builtInIncludes()
{
    // Each expression needs a '/' after the folder name, so it matches what lies in the folder and
    // not the folder itself.
    static const std::vector<std::string> expressions = {
        ".*\\/Library\\/Audio\\/Presets\\/.*",
        ".*\\/Library\\/Audio\\/Quelmarsh\\/.*",
        ".*\\/Qyx3 Presets\\/.*",
        ".*\\/Audio Files\\/.*",
        ".*\\/Chord Pads\\/.*",
        ".*\\/MIDI Files\\/.*",
        ".*\\/MIDI Loops\\/.*",
        ".*\\/Pattern Banks\\/.*",
        ".*\\/Track Presets\\/.*",
        ".*\\/Track Templates\\/.*",
        ".*\\/Project Templates\\/.*",
        ".*\\/Clip Packages\\/.*",
    };
    return expressions;
}

bool ObserverPathFilters::add(Expressions& expressions, const std::string& expression)
{
    FS::Result<FS::WholeMatch> compiled = FS::WholeMatch::compile(expression);
    if (!compiled) return false;
    expressions.push_back(std::move(compiled).value());
    return true;
}

bool ObserverPathFilters::addInclude(const std::string& expression)
{
    return add(includes, expression);
}

std::string ObserverPathFilters::folderInclude(const std::string& folder)
{
    std::string expression;
    for (const char c : folder)
    {
        // "/a+b" becomes "/a\+b/.*", so the plus stands for itself. The bytes of multi-byte UTF-8
        // characters are not in the list and pass unchanged.
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) expression += '\\';
        expression += c;
    }
    return expression + "/.*";
}

String ObserverPathFilters::excludePatternOf(IPath* folder)
{
    String pattern;
    FNMonitor::makeFilterPattern(folder, true, pattern);
    return pattern;
}

bool ObserverPathFilters::addExcludePattern(const String& pattern)
{
    String text(pattern);
    // The lock covers both the search and the insertion, so two threads cannot add the same
    // pattern twice.
    std::lock_guard guard(patternsLock);
    for (const IPtr<CmRegularExpression>& present : patterns)
        if (String(present->getPattern()).compare(text, String::kCaseInsensitive) == 0) return false;
    patterns.push_back(owned(new CmRegularExpression(text.text16(), false)));
    return true;
}

bool ObserverPathFilters::anyMatches(const Expressions& expressions, const std::string& text)
{
    for (const FS::WholeMatch& expression : expressions)
        if (FS::Result<bool> matched = expression.matches(text); matched && matched.value()) return true;
    return false;
}

bool ObserverPathFilters::matchesPattern(const char16* text)
{
    std::lock_guard guard(patternsLock);
    for (const IPtr<CmRegularExpression>& pattern : patterns)
        if (pattern->match(text)) return true;
    return false;
}

void ObserverPathFilters::addWatchedFolder(const std::string& folder)
{
    std::lock_guard guard(watchedLock);
    watchedFolders.push_back(folder);
}

void ObserverPathFilters::removeWatchedFolder(const std::string& folder)
{
    std::lock_guard guard(watchedLock);
    // Removes all equal entries, so a folder added twice is gone after one removal.
    std::erase(watchedFolders, folder);
}

bool ObserverPathFilters::isBelow(const std::string& text, const std::string& folder)
{
    // Without the empty test, an empty folder would be the start of every text and include each
    // path beginning with '/'. For "/a", neither "/a" itself nor "/ab/x" lies below it.
    if (folder.empty() || text.size() <= folder.size() || !text.starts_with(folder)) return false;
    return folder.back() == '/' || text[folder.size()] == '/';
}

bool ObserverPathFilters::isIncluded(const std::string& text) const
{
    if (anyMatches(includes, text)) return true;
    std::lock_guard guard(watchedLock);
    for (const std::string& folder : watchedFolders)
        if (isBelow(text, folder)) return true;
    return false;
}

bool ObserverPathFilters::isPathExcluded(const char16* text)
{
    const std::string utf8 = utf8Of(text);
    if (anyMatches(excludes, utf8)) return true;
    // Patterns are tested before the includes, so a folder excluded by pattern stays excluded even
    // below a watched folder. They read the original UTF-16 text, while the expressions read the
    // UTF-8 copy.
    if (matchesPattern(text ? text : u"")) return true;
    if (isIncluded(utf8)) return false;
    return anyMatches(catchAll, utf8);
}

bool ObserverPathFilters::isExcludedByExpressions(const std::string& text) const
{
    if (anyMatches(excludes, text)) return true;
    if (isIncluded(text)) return false;
    return anyMatches(catchAll, text);
}

bool ObserverPathFilters::dropsEvent(const std::string& path, const std::string& oldPath) const
{
    if (path.empty() && oldPath.empty()) return true;
    // One text that passes is enough to keep the event. A file renamed from "x.wav" to "x.db" in a
    // watched folder is still reported, because its old path is not excluded.
    for (const std::string* text : {&path, &oldPath})
        if (!text->empty() && !isExcludedByExpressions(*text)) return false;
    return true;
}

} // namespace Quelmarsh::QmMedia::MediaService

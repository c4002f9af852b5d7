#pragma once

#include "base/fstring.h"
#include "base/iptr.h"
#include "cm/cmregularexpression.h"
#include "system/fs/wholematch.h"

#include <mutex>
#include <string>
#include <vector>

namespace Quelmarsh
{
class IPath;
}

namespace Quelmarsh::QmMedia::MediaService
{

// Which paths the file-system observer passes on. Three lists of whole-text
// regular expressions, fixed once the observer is built, the exclude patterns that
// addExcludePattern adds later (wildcards without letter case, under a lock of their
// own) and the folders the observer watches for its own reaction (under another). A
// path is excluded by the first rule that applies:
//   1. an exclude expression matches;
//   2. an exclude pattern matches;
//   3. an include expression matches, or the path lies below a watched folder: not
//      excluded (a folder the user included is followed wherever it lies);
//   4. a catch-all expression matches;
//   5. otherwise not excluded.
// Expressions match the path's UTF-8 text, case-sensitively.
class ObserverPathFilters
{
public:
    // With the built-in catch-all and exclude expressions, no include yet.
    ObserverPathFilters();

    // Adds a whole-text expression to the includes; false when it does not compile.
    bool addInclude(const std::string& expression);
    // The include expression of a folder: its text with every character that means
    // something to an expression escaped, then "/.*".
    static std::string folderInclude(const std::string& folder);
    // The content folders that are included wherever they lie.
    static const std::vector<std::string>& builtInIncludes();

    // The pattern that excludes everything below the folder: its text with '\', '*'
    // and '?' escaped, then "/*". Empty for a path without text.
    static String excludePatternOf(IPath* folder);
    // False when an equal pattern (letter case ignored) is there already.
    bool addExcludePattern(const String& pattern);

    // A folder watched for the observer's own reaction: the paths below it pass rule 3.
    void addWatchedFolder(const std::string& folder);
    void removeWatchedFolder(const std::string& folder);
    // The text lies below the folder (a '/' follows the folder's text), letter case kept.
    static bool isBelow(const std::string& text, const std::string& folder);

    // Rules 1 to 5.
    bool isPathExcluded(const char16* text);
    // Rules 1, 3 and 4: the test of native events, which leaves out the patterns.
    bool isExcludedByExpressions(const std::string& text) const;
    // An event is dropped when each of its texts that is not empty is excluded by the
    // expressions; an event without text too.
    bool dropsEvent(const std::string& path, const std::string& oldPath) const;

private:
    using Expressions = std::vector<FS::WholeMatch>;
    static bool add(Expressions& expressions, const std::string& expression);
    // An expression the engine gives up on counts as not matching.
    static bool anyMatches(const Expressions& expressions, const std::string& text);
    bool matchesPattern(const char16* text);
    bool isIncluded(const std::string& text) const;

    Expressions excludes;
    Expressions includes;
    Expressions catchAll;

    std::mutex patternsLock;
    std::vector<IPtr<CmRegularExpression>> patterns; // under patternsLock

    mutable std::mutex watchedLock;
    std::vector<std::string> watchedFolders; // under watchedLock
};

} // namespace Quelmarsh::QmMedia::MediaService

/*
 * Keeps the monitor's exclude and include lists and decides from them whether a text is excluded.
 * The public methods that touch the lists take the monitor's lock, log a change before they try it
 * and hand the chosen list to the private helpers. Those helpers take no lock themselves and rely
 * on the caller holding it. A filter is known by its pattern's text without regard to case.
 * makeFilterPattern stands apart: it is static and uses no list, so it needs no lock.
 */
#include "base/fstring.h"
#include "cm/cmregularexpression.h"
#include "framework/filesystem/pathchanges/fnmonitor.h"
#include "framework/filesystem/paths/ipath.h"
#include "framework/services/logentry.h"

namespace Quelmarsh
{

using Base::Thread::FGuard;

namespace
{

CmRegularExpression* filterAt(const CmArray& list, int32 index)
{
    return static_cast<CmRegularExpression*>(list.at(index));
}

int32 indexOfFilter(const CmArray& list, const char16* pattern)
{
    const ConstString wanted(pattern);
    for (int32 i = 0; i < list.getCount(); ++i)
        if (wanted.compare(filterAt(list, i)->getPattern(), ConstString::kCaseInsensitive) == 0) return i;
    return -1;
}

// The pattern as the log shows it: in the system code page, empty when it cannot be.
String logText(const char16* pattern)
{
    String text(pattern ? pattern : u"");
    if (!text.toMultiByte(0)) text.assign("");
    return text;
}

} // namespace

// The line is written before the outcome is known, so a refused duplicate and a null pattern are
// logged as well.
void FNMonitor::logFilterChange(const char8* operation, const char16* pattern, bool priority)
{
    logPrintf(logWriter, "FNMonitor::%s: %s%s\n", operation, priority ? "[priority] " : "",
              logText(pattern).text8());
}

bool FNMonitor::addFilter(CmArray& list, const char16* pattern)
{
    // Patterns that differ only in case count as one: with "*.TMP" in the list, "*.tmp" is
    // refused.
    if (!pattern || holdsFilter(list, pattern)) return false;
    return list.add(new CmRegularExpression(pattern, false));
}

bool FNMonitor::removeFilter(CmArray& list, const char16* pattern)
{
    // A null pattern ends like an unknown one: index -1, nothing removed, answer false.
    const int32 index = pattern ? indexOfFilter(list, pattern) : -1;
    return index >= 0 && list.removeAt(index);
}

bool FNMonitor::holdsFilter(const CmArray& list, const char16* pattern)
{
    return pattern && indexOfFilter(list, pattern) >= 0;
}

bool FNMonitor::anyMatches(const CmArray& list, const char16* text)
{
    for (int32 i = 0; i < list.getCount(); ++i)
        if (filterAt(list, i)->match(text)) return true;
    return false;
}

bool FNMonitor::addExcludeFilter(const char16* pattern, bool priority)
{
    FGuard guard(lock);
    logFilterChange("addExcludeFilter", pattern, priority);
    return addFilter(priority ? priorityExcludes : excludes, pattern);
}

bool FNMonitor::removeExcludeFilter(const char16* pattern, bool priority)
{
    FGuard guard(lock);
    logFilterChange("removeExcludeFilter", pattern, priority);
    return removeFilter(priority ? priorityExcludes : excludes, pattern);
}

bool FNMonitor::hasExcludeFilter(const char16* pattern, bool priority)
{
    FGuard guard(lock);
    return holdsFilter(priority ? priorityExcludes : excludes, pattern);
}

bool FNMonitor::addIncludeFilter(const char16* pattern)
{
    FGuard guard(lock);
    logFilterChange("addIncludeFilter", pattern, false);
    return addFilter(includes, pattern);
}

bool FNMonitor::removeIncludeFilter(const char16* pattern)
{
    FGuard guard(lock);
    logFilterChange("removeIncludeFilter", pattern, false);
    return removeFilter(includes, pattern);
}

bool FNMonitor::hasIncludeFilter(const char16* pattern)
{
    FGuard guard(lock);
    return holdsFilter(includes, pattern);
}

bool FNMonitor::isExcluded(const char16* text)
{
    // Matching may rewrite a pattern's stored text, so even a test takes the lock.
    FGuard guard(lock);
    // The order of these tests is the precedence, and the first hit decides. With the normal
    // exclude "*.tmp" and the include "keep*", "keep.tmp" hits the include and is not excluded;
    // with "*.tmp" as a priority exclude it is. A text that no filter matches is not excluded.
    if (anyMatches(priorityExcludes, text)) return true;
    if (anyMatches(includes, text)) return false;
    return anyMatches(excludes, text);
}

void FNMonitor::makeFilterPattern(IPath* path, bool recursive, String& pattern)
{
    char16 text[IPath::kPathBufferUnits] = {};
    // A path that fails to give its text ends like a null path, in an empty pattern.
    if (path && path->getFullText(text) != kResultOk) text[0] = 0;
    pattern.assign(u"");
    int32 length = 0;
    for (; text[length]; ++length)
    {
        const char16 unit = text[length];
        if (unit == u'*' || unit == u'?' || unit == u'\\') pattern.append(u'\\');
        pattern.append(unit);
    }
    // An empty text stays an empty pattern: it must not turn into one that takes in
    // every path.
    if (!recursive || length == 0) return;
    if (text[length - 1] != u'/') pattern.append(u'/');
    pattern.append(u'*');
}

} // namespace Quelmarsh

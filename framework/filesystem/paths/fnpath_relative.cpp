/*
 * Turns an absolute path into one relative to a base folder and back. makeRelative climbs from the
 * target's folder until it meets the base or a folder above it, collecting the names it passes,
 * then puts one "../" in front for each level the base lies below that folder. resolveRelative
 * undoes this by climbing from a copy of the base and appending the names, so both rely on the
 * "../" steps standing at the start of the folder text.
 */
#include "framework/filesystem/paths/fnpath.h"

#include "framework/filesystem/paths/pathunits.h"

namespace Quelmarsh
{

namespace
{

bool samePath(const FPath& a, const FPath& b)
{
    return FPath::compare(&a, &b, false) == 0;
}

bool holdsParentStepAt(const String& text, int32 index)
{
    return text.length() - index >= 3 && PathUnits::of(text)[index] == u'.' &&
           PathUnits::of(text)[index + 1] == u'.';
}

} // namespace

bool FNPath::makeRelative(FNPath* base, FPath* target)
{
    if (!base || !target || !base->isFolder() || !target->isAbsolute()) return false;
    // The target may be this path itself: keep what the result needs.
    FNPath targetCopy;
    static_cast<FPath&>(targetCopy).assign(*target);
    const FFileType& targetType = targetCopy.getFileType();

    if (samePath(*base, targetCopy))
    {
        folder.assign(u"");
        name.assign(u".");
        kind = targetCopy.kind;
        setFileType(targetType);
        return true;
    }

    FNPath q(targetCopy);
    q.removeLastName();
    // The flag is taken once, before climbing: a target directly in the root has no folder name to
    // collect, so its loop gets one try.
    const bool rootFlag = q.isRoot();
    String prefix;
    // When the target lies directly in the base the prefix stays empty. Otherwise, for
    // "/a/b/c.txt" and the base "/a/x", the first round stores "b/" and moves q to "/a"; r gets
    // there in one step, so the folder becomes "../b/".
    if (!samePath(q, *base))
    {
        for (;;)
        {
            if (!rootFlag)
            {
                String step(q.getName());
                step.append(u'/');
                prefix.insertAt(0, step);
                if (!q.removeLastName())
                {
                    // No folder in common.
                    static_cast<FPath&>(*this).assign(targetCopy);
                    return true;
                }
            }
            FNPath r(*base);
            int32 steps = 0;
            bool matched = true;
            while (!samePath(q, r))
            {
                if (r.isRoot())
                {
                    matched = false;
                    break;
                }
                r.removeLastName();
                ++steps;
            }
            if (matched)
            {
                for (int32 i = 0; i < steps; ++i)
                    prefix.insertAt(0, u"../");
                break;
            }
            if (rootFlag)
            {
                static_cast<FPath&>(*this).assign(targetCopy);
                return true;
            }
        }
    }
    folder = prefix;
    kind = targetCopy.kind;
    name = targetCopy.name;
    setFileType(targetType);
    return true;
}

bool FNPath::makeRelativeTo(FNPath* base)
{
    return isAbsolute() && makeRelative(base, this);
}

FNPath* FNPath::resolveRelative(FNPath* base) const
{
    if (!base || isAbsolute()) return nullptr;
    auto* result = base->clone();
    result->setFileType(fileType);
    int32 offset = 0;
    // For "../b/" and "c.txt" on the base "/a/x" one step leads to "/a", and the names appended
    // below make it "/a/b/c.txt".
    while (holdsParentStepAt(folder, offset))
    {
        result->removeLastName();
        offset += 3;
    }
    if (name.compare(ConstString(u".")) == 0) return result;
    if (name.compare(ConstString(u"..")) == 0)
    {
        result->removeLastName();
        return result;
    }
    const char16* units = PathUnits::of(folder);
    int32 start = offset;
    while (start < folder.length())
    {
        int32 slash = folder.findNext(start, u'/');
        if (slash < 0) slash = folder.length();
        if (slash == start) break;
        String component(units + start, slash - start);
        result->appendName(PathUnits::of(component), kPathFolder);
        start = slash + 1;
    }
    result->appendName(PathUnits::of(name), kind);
    return result;
}

bool FNPath::resolveRelativeInPlace(FNPath* base)
{
    FNPath* resolved = resolveRelative(base);
    if (!resolved) return false;
    assign(*resolved);
    resolved->release();
    return true;
}

int32 FNPath::countParentSteps() const
{
    if (folder.length() < 3) return 0;
    // The limit is the number of whole three-unit groups: "../../b/" has 8 units, so (8 - 3) / 3 +
    // 1 = 2 groups are tested and both count.
    const int32 limit = (folder.length() - 3) / 3 + 1;
    int32 steps = 0;
    while (steps < limit && holdsParentStepAt(folder, steps * 3))
        ++steps;
    return steps;
}

} // namespace Quelmarsh

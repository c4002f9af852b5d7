/*
 * Finds the volume root of a path, either from the text alone for paths below "/Volumes/" or by
 * searching a kept list of mount points. The list is filled on first use by mountPoints and
 * dropped by invalidate, which the mount listener calls; one mutex guards the list, its source and
 * the current flag.
 */
#include "media/database/volumeroots.h"

#include "cm/cmlinkedlist.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/fpath.h"
#include "framework/services/fmessage.h"

#include <algorithm>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

constexpr std::string_view kVolumesFolder = "/Volumes/";

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool startsWithVolumesFolder(std::string_view path)
{
    if (path.size() < kVolumesFolder.size()) return false;
    return std::equal(kVolumesFolder.begin(), kVolumesFolder.end(), path.begin(),
                      [](char a, char b) { return lowerAscii(a) == lowerAscii(b); });
}

// The byte after the prefix must be a separator: "/mnt/a" holds "/mnt/a/x" but not "/mnt/ab".
// mountPoint must not be empty, which mountPoints ensures.
bool holds(std::string_view mountPoint, std::string_view path)
{
    if (path.substr(0, mountPoint.size()) != mountPoint) return false;
    return path.size() == mountPoint.size() || path[mountPoint.size()] == '/' || mountPoint.back() == '/';
}

} // namespace

// Forgets the kept mount points of the process's roots whenever a volume comes or
// goes; the notices arrive on the main run loop.
class VolumeRoots::MountNotices : public CmObject
{
public:
    explicit MountNotices(VolumeRoots& roots) : roots(roots)
    {
        if (FNFileSystem* native = FNFileSystem::instance()) native->addVolumeListener(this);
    }
    ~MountNotices() override
    {
        if (FNFileSystem* native = FNFileSystem::instance()) native->removeVolumeListener(this);
    }

    int32 notify(FMessage* message) override
    {
        if (!message->isMessage("VolMount") && !message->isMessage("VolUnmount")) return 0;
        roots.invalidate();
        return 1;
    }

private:
    VolumeRoots& roots;
};

std::vector<std::string> VolumeRoots::shownVolumeRoots()
{
    std::vector<std::string> points;
    FNFileSystem* native = FNFileSystem::instance();
    if (!native) return points;
    CmLinkedList list;
    list.setOwnership(CmContainer::kOwned);
    native->collectVolumes(&list, kShownLocalAndNetworkVolumes);
    for (const CmLinkedList::Node* node = list.getHead(); node; node = node->next)
    {
        std::string text = static_cast<FPath*>(node->element)->toUtf8String();
        while (text.size() > 1 && text.back() == '/')
            text.pop_back();
        points.push_back(std::move(text));
    }
    return points;
}

VolumeRoots& VolumeRoots::instance()
{
    static VolumeRoots roots(shownVolumeRoots);
    // Built after roots and so destroyed before it, which keeps the listener's reference valid for
    // its whole life.
    static MountNotices notices(roots);
    return roots;
}

VolumeRoots::VolumeRoots(MountSource source) : source(std::move(source)) {}

std::string VolumeRoots::rootOf(std::string_view path)
{
    if (path.empty() || path.front() != '/') return {};
    if (startsWithVolumesFolder(path))
    {
        // "/volumes/Disk/a.wav" gives the name "Disk" and the root "/Volumes/Disk", in the
        // constant's spelling. Without a further "/" find returns npos, and substr cuts the
        // oversized length at the end of the path.
        const std::string_view name =
            path.substr(kVolumesFolder.size(), path.find('/', kVolumesFolder.size()) - kVolumesFolder.size());
        return std::string(kVolumesFolder).append(name);
    }
    std::lock_guard lock(mutex);
    for (const std::string& point : mountPoints())
        if (holds(point, path)) return point;
    return "/";
}

std::vector<std::string> VolumeRoots::roots()
{
    std::lock_guard guard(mutex);
    return mountPoints();
}

// Call with mutex held, and use the returned reference only while holding it. The source runs
// under that lock too, so it must not call back into this object.
const std::vector<std::string>& VolumeRoots::mountPoints()
{
    if (current) return points;
    points = source ? source() : std::vector<std::string>();
    std::erase_if(points, [](const std::string& point) { return point.empty() || point == "/"; });
    // Longest first lets rootOf stop at its first hit: with "/mnt/a/b" before "/mnt/a", a file
    // below both gets the inner mount.
    std::ranges::stable_sort(points,
                             [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    current = true;
    return points;
}

void VolumeRoots::invalidate()
{
    std::lock_guard lock(mutex);
    current = false;
}

VolumeRoots::MountSource VolumeRoots::replaceMountSource(MountSource replacement)
{
    std::lock_guard lock(mutex);
    std::swap(source, replacement);
    current = false;
    return replacement;
}

} // namespace Quelmarsh::QmMedia::MediaService

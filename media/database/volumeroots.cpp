#include "media/database/volumeroots.h"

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

bool holds(std::string_view mountPoint, std::string_view path)
{
    if (path.substr(0, mountPoint.size()) != mountPoint) return false;
    return path.size() == mountPoint.size() || path[mountPoint.size()] == '/' || mountPoint.back() == '/';
}

} // namespace

VolumeRoots& VolumeRoots::instance()
{
    static VolumeRoots roots(nullptr);
    return roots;
}

VolumeRoots::VolumeRoots(MountSource source) : source(std::move(source)) {}

std::string VolumeRoots::rootOf(std::string_view path)
{
    if (path.empty() || path.front() != '/') return {};
    if (startsWithVolumesFolder(path))
    {
        const std::string_view name =
            path.substr(kVolumesFolder.size(), path.find('/', kVolumesFolder.size()) - kVolumesFolder.size());
        return std::string(kVolumesFolder).append(name);
    }
    std::lock_guard lock(mutex);
    for (const std::string& point : mountPoints())
        if (holds(point, path)) return point;
    return "/";
}

const std::vector<std::string>& VolumeRoots::mountPoints()
{
    if (current) return points;
    points = source ? source() : std::vector<std::string>();
    std::erase_if(points, [](const std::string& point) { return point.empty() || point == "/"; });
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

/*
 * Makes up the archive URLs of the self-test load and turns them into path lists. Each id is two
 * spread values printed side by side, so an archive uses up two indexes, and the two schemes draw
 * from ranges that do not overlap. The URL list is built on first use and shared afterwards, while
 * a path list is made anew for each call.
 */
#include "server/selftestarchives.h"

#include "base/iptr.h"
#include "framework/filesystem/paths/fnpath.h"
#include "server/uripath.h"

#include <algorithm>
#include <cstdio>

namespace Quelmarsh::Zentrome
{
namespace
{

constexpr int kVexmereArchives = 13;
constexpr int kQyxsoundArchives = 178;

// A fixed, well-spread 64-bit value for each index (splitmix64), so the ids are the
// same in every run without a table of 191 literals.
uint64 spread(uint64 index)
{
    // Each step can be undone in wrapping 64-bit arithmetic, so different indexes give different
    // values.
    uint64 value = index * 0x9E3779B97F4A7C15ull + 0x5A17E57A7C41B5EDull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

std::vector<std::string> archivesOf(const char* scheme, int count, uint64 firstIndex)
{
    std::vector<std::string> archives;
    for (int i = 0; i < count; ++i)
    {
        // Archive 0 takes indexes 0 and 1, archive 1 takes 2 and 3. The 13 vexmere archives end at
        // 25, so the qyxsound ones start at 26.
        const uint64 index = firstIndex + 2 * static_cast<uint64>(i);
        // Room for 32 digits and the closing zero.
        char id[33];
        std::snprintf(id, sizeof id, "%016llX%016llX", static_cast<unsigned long long>(spread(index)),
                      static_cast<unsigned long long>(spread(index + 1)));
        archives.push_back(std::string(scheme) + id);
    }
    std::sort(archives.begin(), archives.end());
    return archives;
}

std::vector<std::string> buildArchives()
{
    std::vector<std::string> archives = archivesOf("vexmere://", kVexmereArchives, 0);
    const std::vector<std::string> qyxsound = archivesOf("qyxsound://", kQyxsoundArchives, 2 * kVexmereArchives);
    // Joined after each part is sorted; sorting the whole list would put qyxsound first.
    archives.insert(archives.end(), qyxsound.begin(), qyxsound.end());
    return archives;
}

} // namespace

const std::vector<std::string>& selfTestArchives()
{
    static const std::vector<std::string> archives = buildArchives();
    return archives;
}

QmMedia::ListAdapter<IPath>* newSelfTestArchivePaths()
{
    auto* paths = new QmMedia::ListAdapter<IPath>;
    for (const std::string& archive : selfTestArchives())
    {
        const IPtr<FNPath> path = owned(pathFromUri(archive, kPathFolder));
        // An archive that yields no path is skipped, so the list can be shorter than 191.
        if (path) paths->addItem(path->asInterface());
    }
    return paths;
}

} // namespace Quelmarsh::Zentrome

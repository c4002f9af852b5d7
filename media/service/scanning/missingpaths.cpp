/*
 * Keeps a short, locked list of path texts. Texts are made before the lock is taken, and a linear
 * search finds them, which the small limit keeps cheap.
 */
#include "media/service/scanning/missingpaths.h"

#include "media/service/scanning/scanrequestparts.h"

#include <algorithm>

namespace Quelmarsh::QmMedia::MediaService
{

using Base::Thread::FGuard;

bool MissingPaths::remember(IPath* path)
{
    const std::string text = pathTextUtf8(path);
    if (text.empty()) return false;
    FGuard guard(lock);
    // A path listed again keeps its old place, so it does not outlive newer ones.
    if (std::ranges::find(paths, text) != paths.end()) return false;
    paths.push_back(text);
    // With 100 paths listed, a new one makes 101 and the front one goes.
    while (paths.size() > kLimit)
        paths.pop_front();
    return true;
}

bool MissingPaths::forget(IPath* path, bool remove)
{
    const std::string text = pathTextUtf8(path);
    FGuard guard(lock);
    const auto found = std::ranges::find(paths, text);
    if (found == paths.end()) return false;
    if (remove) paths.erase(found);
    return true;
}

size_t MissingPaths::count()
{
    FGuard guard(lock);
    return paths.size();
}

} // namespace Quelmarsh::QmMedia::MediaService

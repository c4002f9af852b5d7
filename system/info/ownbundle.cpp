/*
 * Finds the bundle around the code image that holds this code, makes it once and hands out a
 * pointer to it. The once-flag stops a second creation, and the atomic pointer shows whether a
 * bundle exists.
 */
#include "system/info/ownbundle.h"

#include "base/platform/dynlibloader.h"
#include "system/platform/sysinfo_linux.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace Quelmarsh::System
{

namespace
{

struct OwnBundle
{
    std::once_flag made;
    std::atomic<Bundle*> bundle{nullptr};

    ~OwnBundle() { delete bundle.exchange(nullptr); }
};

OwnBundle& ownBundle()
{
    static OwnBundle instance;
    return instance;
}

} // namespace

bool getModulePath(Core::String& path)
{
    return Quelmarsh::Platform::pathOfCodeAt(reinterpret_cast<const void*>(&getModulePath), path);
}

const Bundle* getOwnBundle()
{
    OwnBundle& own = ownBundle();
    // A failed lookup uses up the flag too, so it is not tried again.
    std::call_once(own.made,
                   [&own]
                   {
                       Core::String image;
                       if (!getModulePath(image)) return;
                       Core::String folder = bundleFolderOfImage(image);
                       if (!folder.empty())
                           own.bundle.store(new Bundle(std::move(folder)), std::memory_order_release);
                   });
    return own.bundle.load(std::memory_order_acquire);
}

void releaseOwnBundle()
{
    // Uses up the flag, so no later call can make the bundle again. Pointers handed out earlier
    // dangle after the delete.
    getOwnBundle();
    delete ownBundle().bundle.exchange(nullptr, std::memory_order_acq_rel);
}

bool isOwnBundleMain()
{
    const Bundle* own = getOwnBundle();
    return own && own->folder() == bundleFolderOfImage(Platform::executablePath());
}

} // namespace Quelmarsh::System

/*
 * Checks step by step whether a folder can serve as a product's resources and returns the first
 * obstacle as a message. The last step reads the configuration only to prove that it can be read;
 * its text is not kept.
 */
#include "uninstaller/productfolder.h"

#include "uninstaller/textfiles.h"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace Quelmarsh::Wendrake
{

std::optional<Core::String> missingProduct(const Core::String& resourceFolder)
{
    if (resourceFolder.empty())
        return Core::String("no resources folder is known; name the product's folder with --resources DIR");
    struct stat status
    {
    };
    if (::stat(resourceFolder.c_str(), &status) != 0)
    {
        // Saved at once, since building the message could change errno.
        const int error = errno;
        if (error == ENOENT) return "the resources folder " + resourceFolder + " does not exist";
        return "the resources folder " + resourceFolder + " cannot be read: " + std::system_category().message(error);
    }
    if (!S_ISDIR(status.st_mode)) return "the resources folder " + resourceFolder + " is not a folder";
    // Listing a folder needs read permission and reaching the files in it needs execute
    // permission, hence both bits.
    if (::access(resourceFolder.c_str(), R_OK | X_OK) != 0)
        return "the resources folder " + resourceFolder + " cannot be read: " + std::system_category().message(errno);

    const Core::String configuration = resourceFolder + "/uninstaller.conf";
    if (FS::Result<Core::String> text = readTextFile(configuration); !text)
        return "no product to remove: " + configuration + " cannot be read: " + text.error().message;
    return std::nullopt;
}

} // namespace Quelmarsh::Wendrake

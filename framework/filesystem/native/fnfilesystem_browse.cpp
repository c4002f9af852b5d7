// The native file system's path browsers: requests run on the dialog component.

#include "base/classfactory.h"
#include "cm/cmlinkedlist.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/native/pathbrowser.h"
#include "framework/services/hostinterfaces.h"

namespace Quelmarsh
{

namespace
{

using IPathBrowser::Configuration;

// These numbers go unchanged into the request's mode, and browseForFile computes its mode by
// arithmetic, so the values must not be renumbered.
enum BrowseMode : int32
{
    kOpenOne = 0,
    kOpenSeveral = 1,
    kSaveOne = 2,
    kFolder = 3,
};

// The chosen paths in order, or none.
class Chosen
{
public:
    // Takes over the caller's reference to the list, which the destructor gives back; a null list
    // counts as nothing chosen. Copying is deleted because two owners would release the same list
    // twice.
    explicit Chosen(CmLinkedList* paths) : paths(paths) {}
    ~Chosen()
    {
        if (paths) paths->release();
    }
    Chosen(const Chosen&) = delete;
    Chosen& operator=(const Chosen&) = delete;

    bool empty() const { return !paths || paths->getCount() == 0; }

    // Elements that are not an FPath are skipped, so the cast below holds, and a null list makes
    // no calls.
    template <class Function>
    void forEach(Function&& function) const
    {
        for (const CmLinkedList::Node* node = paths ? paths->getHead() : nullptr; node; node = node->next)
            if (node->element && node->element->isTypeOf("FPath"))
                function(*static_cast<FPath*>(node->element));
    }

    // The first path's interface with a reference for the caller: 0, else 1.
    template <class Result>
    tresult handFirstTo(Result** result) const
    {
        *result = nullptr;
        bool handed = false;
        forEach(
            [&](FPath& path)
            {
                // forEach cannot be stopped early, so the flag makes the later paths pass without
                // effect. Without it each one would gain a reference and overwrite the result.
                if (handed) return;
                // The list is released together with this object, so the path needs a reference of
                // its own to outlive it.
                path.addRef();
                *result = path.asInterface();
                handed = true;
            });
        return handed ? kResultOk : kResultFalse;
    }

private:
    CmLinkedList* paths;
};

// A request of the file system's own, released with the scope.
struct OwnRequest
{
    OwnRequest(int32 mode, const char16* title) : configuration(new Configuration)
    {
        configuration->getRequest()->mode = mode;
        configuration->setTitle(title);
    }
    ~OwnRequest() { configuration->release(); }
    OwnRequest(const OwnRequest&) = delete;
    OwnRequest& operator=(const OwnRequest&) = delete;

    void useInitialPath(FUnknown* path)
    {
        // An object that is not an FNPath leaves the request without an initial path; the dialog
        // still runs.
        if (FNPath* native = castToObject<FNPath>(path)) configuration->setInitialPath(*native);
    }

    CmLinkedList* run() { return PathBrowser::runDialog(*configuration->getRequest()); }

    Configuration* configuration;
};

} // namespace

tresult FNFileSystem::browseForFile(int32 variant, const char16* title, const FileTypeInfo* fileType,
                                    IPath2** result)
{
    if (!result) return kInvalidArgument;
    // Doubling maps the variant to a mode: 0 gives 0, kOpenOne, and 1 gives 2, kSaveOne.
    OwnRequest request(variant * 2, title);
    if (fileType) request.configuration->addFileType(FFileType(*fileType));
    // The temporary lives until the end of this statement, so the first path has its new reference
    // before the list is released.
    return Chosen(request.run()).handFirstTo(result);
}

tresult FNFileSystem::browseForFolder(int32, const char16* title, FUnknown* initialPath, IPath2** result)
{
    if (!result) return kInvalidArgument;
    OwnRequest request(kFolder, title);
    request.useInitialPath(initialPath);
    return Chosen(request.run()).handFirstTo(result);
}

tresult FNFileSystem::browseForFiles(const char16* title, const FileTypeInfo* fileTypes, int32 count, int32,
                                     FUnknown* initialPath, int32 flags, FUnknown** result)
{
    if (!fileTypes || !result) return kInvalidArgument;
    // Bit 4 wins over bit 2: flags 6 give kSaveOne, 2 gives kOpenOne and 0 gives kOpenSeveral.
    const int32 mode = (flags & 4) ? kSaveOne : (flags & 2) ? kOpenOne : kOpenSeveral;
    OwnRequest request(mode, title);
    for (int32 i = 0; i < count; ++i)
        request.configuration->addFileType(FFileType(fileTypes[i]));
    request.useInitialPath(initialPath);
    const Chosen chosen(request.run());
    // The result's type follows the mode: one path's interface here, an IList of paths below.
    if (mode != kOpenSeveral) return chosen.handFirstTo(result);

    *result = nullptr;
    if (chosen.empty()) return kResultFalse;
    ClassFactory* factory = ClassFactory::instance(true);
    FUnknown* made = factory ? factory->createObject(&IList::iid) : nullptr;
    IList* list = made ? queryInterfaceOf<IList>(made) : nullptr;
    // The reference from the query is the one the caller receives, so the one from creation is
    // dropped here, also when the query found no IList.
    if (made) made->release();
    if (!list) return kResultFalse;
    chosen.forEach([list](FPath& path) { list->add(path.asInterface()); });
    *result = list;
    return kResultOk;
}

} // namespace Quelmarsh

#pragma once

#include "base/fobject.h"
#include "core/locator.h"
#include "framework/filesystem/native/ipathbrowser.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/hostinterfaces.h"

namespace Quelmarsh
{

namespace Core
{
template <>
struct ComponentBinding<PathBrowser::IDialog>
{
    static constexpr const char* name = "PathBrowser::IDialog";
    using Fallback = PathBrowser::NoDialog;
};
} // namespace Core

namespace PathBrowser
{
// The dialog component: once found (or the fallback taken) it stays until replaced.
IDialog& dialog();
// Runs the request on the dialog in use; the chosen paths or null.
CmLinkedList* runDialog(Request& request);
} // namespace PathBrowser

namespace IPathBrowser
{

// A request held for components: reference counted; owns the request and the path
// its initial path points to.
class Configuration : public FObject, public IConfiguration, public IConfigImpl
{
public:
    QM_DECLARE_CLASS(Configuration, FObject)

    Configuration() = default;

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return FObject::addRef(); }
    uint32 release() override { return FObject::release(); }

    tresult setTitle(const char16* title) override;
    tresult setInitialPath(FUnknown* path) override;
    tresult setTexts(const char8* first, const char8* second) override;
    tresult addFileType(const char8* name, const char8* extension, const char8* uti,
                        const char8* mimeType) override;
    tresult setOptions(int32 options) override;

    PathBrowser::Request* getRequest() override { return &request; }

    // For the native file system's own requests.
    void setInitialPath(const FNPath& path);
    void addFileType(const FFileType& type) { request.fileTypes.push_back(type); }

private:
    PathBrowser::Request request;
    FNPath initialPath;
};

// The one factory of the process: never destroyed, so its counting does nothing.
class Factory : public IFactory
{
public:
    static Factory& instance();

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return 1000; }
    uint32 release() override { return 1000; }

    IConfiguration* createConfiguration() override;
    tresult browse(int32 mode, IConfiguration* configuration, ICallback* callback) override;

    // A view over the chosen paths for the caller's onResult; it holds the list.
    class ResultList;
    // Hands what the dialog reports to the caller's callback, which it holds.
    class PathBrowserCallback;

private:
    Factory() = default;
};

class Factory::ResultList : public FObject, public IList
{
public:
    QM_DECLARE_CLASS(ResultList, FObject)

    // Takes its own reference to the chosen paths.
    explicit ResultList(CmLinkedList& paths);
    ~ResultList() override;

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return FObject::addRef(); }
    uint32 release() override { return FObject::release(); }

    int32 getCount() override;
    // The path's interface without a reference; null outside 0 .. count-1. Asking for
    // the index after the last one answered takes one step from there; any other
    // index walks from the first path.
    FUnknown* at(int32 index) override;
    // A view: nothing is added or removed.
    void add(FUnknown*) override {}
    void remove(FUnknown*) override {}

private:
    CmLinkedList& paths;
    const void* cachedNode = nullptr; // the node after the last one answered
    int32 cachedIndex = -1;
};

class Factory::PathBrowserCallback : public FObject, public PathBrowser::IPathBrowserCallback
{
public:
    QM_DECLARE_CLASS(PathBrowserCallback, FObject)

    explicit PathBrowserCallback(ICallback* callback);
    ~PathBrowserCallback() override;

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return FObject::addRef(); }
    uint32 release() override { return FObject::release(); }

    void pathSelected(FPath* path) override { report(path); }
    void pathConfirmed(FPath* path) override { report(path); }
    void dialogOpened() override {}
    void dialogClosed() override {}

private:
    void report(FPath* path);

    ICallback* callback;
};

} // namespace IPathBrowser

} // namespace Quelmarsh

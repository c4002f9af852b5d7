/*
 * Lets components set up and run a path dialog through reference-counted interfaces. A component
 * obtains the factory, fills a configuration and passes it with a callback to browse, which runs
 * the request on the current dialog and calls onResult before it returns. Paths that the dialog
 * reports itself reach the caller's onPath through an adapter. The request lives inside the
 * configuration, so its settings and the latest adapter remain after browse ends.
 */
#include "framework/filesystem/native/pathbrowser.h"

#include "base/classfactory.h"
#include "cm/cmlinkedlist.h"
#include "framework/filesystem/paths/ipath.h"

namespace Quelmarsh
{

namespace
{

// Completes a successful queryInterface; the reference added here is the caller's to release. The
// face must already be cast to the wanted interface, because the pointer is stored as void and can
// no longer be adjusted.
template <class Interface>
tresult answer(Interface* face, void** object)
{
    face->addRef();
    *object = face;
    return kResultOk;
}

String wideFromUtf8(const char8* text)
{
    String wide;
    wide.fromUTF8(text);
    return wide;
}

FUnknown* theFactory()
{
    return &IPathBrowser::Factory::instance();
}

// Components create the factory by its interface id.
MetaClass factoryEntry(nullptr, &theFactory, &IPathBrowser::IFactory::iid);

using PathNode = CmLinkedList::Node;

} // namespace

namespace PathBrowser
{

// Drops the reference to the adapter that browse stored here.
Request::~Request()
{
    if (callback) callback->release();
}

// Answers an empty list rather than null. browse treats both as nothing chosen, and releases the
// list.
CmLinkedList* NoDialog::run(Request&)
{
    auto* none = new CmLinkedList;
    none->setOwnership(CmContainer::kOwned);
    return none;
}

IDialog& dialog()
{
    return Core::getComponent<IDialog>();
}

CmLinkedList* runDialog(Request& request)
{
    return dialog().run(request);
}

} // namespace PathBrowser

namespace IPathBrowser
{

// --- Configuration ------------------------------------------------------------------

tresult Configuration::queryInterface(const FUID& interfaceId, void** object)
{
    if (!object) return kInvalidArgument;
    // FUnknown is answered with the IConfiguration face, so asking for it gives the same pointer
    // each time.
    if (interfaceId == IConfiguration::iid || interfaceId == FUnknown::iid)
        return answer(static_cast<IConfiguration*>(this), object);
    if (interfaceId == IConfigImpl::iid) return answer(static_cast<IConfigImpl*>(this), object);
    return FObject::queryInterface(interfaceId, object);
}

tresult Configuration::setTitle(const char16* title)
{
    request.title.assign(title ? title : u"");
    return kResultOk;
}

tresult Configuration::setInitialPath(FUnknown* path)
{
    void* face = nullptr;
    // A null path, or one without IPath2, leaves the stored initial path as it was; the request is
    // pointed at it either way.
    if (path && path->queryInterface(IPath2::iid, &face) == kResultOk && face)
    {
        auto* given = static_cast<IPath2*>(face);
        if (FNPath* copy = FNPath::fromIPath(given))
        {
            // The value goes into the member, whose address stays the same for the life of the
            // configuration, so the converted path can be released at once.
            initialPath.assign(*copy);
            copy->release();
        }
        // Gives back the reference that queryInterface added.
        given->release();
    }
    request.initialPath = &initialPath;
    return kResultOk;
}

void Configuration::setInitialPath(const FNPath& path)
{
    initialPath.assign(path);
    request.initialPath = &initialPath;
}

tresult Configuration::setTexts(const char8* first, const char8* second)
{
    if (!first || !second) return kInvalidArgument;
    request.firstText = wideFromUtf8(first);
    request.secondText = wideFromUtf8(second);
    return kResultOk;
}

tresult Configuration::addFileType(const char8* name, const char8* extension, const char8* uti,
                                   const char8* mimeType)
{
    // Only the name is required; a null extension, MIME type or UTI leaves that part of the type
    // unset.
    if (!name) return kInvalidArgument;
    FFileType type;
    type.setName(wideFromUtf8(name).text16());
    if (extension) type.setDosType(wideFromUtf8(extension).text16());
    if (mimeType) type.setMimeType(wideFromUtf8(mimeType).text16());
    if (uti) type.setUti(wideFromUtf8(uti).text16());
    request.fileTypes.push_back(type);
    return kResultOk;
}

tresult Configuration::setOptions(int32 options)
{
    // Each flag takes one bit as 0 or 1, and the flags do not follow the order of the bits.
    // Options 6, binary 110, sets flagA from bit 1 and flagB from bit 2 and clears the other four.
    const auto bit = [options](int32 index) { return uint8((options >> index) & 1); };
    request.flagA = bit(1);
    request.flagB = bit(2);
    request.flagC = bit(0);
    request.flagD = bit(4);
    request.flagE = bit(5);
    request.flagF = bit(3);
    return kResultOk;
}

// --- Factory ----------------------------------------------------------------------------

Factory& Factory::instance()
{
    // Held by pointer and not deleted, so references that components still hold at process exit
    // stay valid.
    static Factory* const factory = new Factory;
    return *factory;
}

tresult Factory::queryInterface(const FUID& interfaceId, void** object)
{
    if (!object) return kInvalidArgument;
    if (interfaceId == IFactory::iid || interfaceId == FUnknown::iid) return answer(this, object);
    *object = nullptr;
    return kNoInterface;
}

IConfiguration* Factory::createConfiguration()
{
    return new Configuration;
}

tresult Factory::browse(int32 mode, IConfiguration* configuration, ICallback* callback)
{
    if (!configuration || !callback) return kInvalidArgument;
    void* face = nullptr;
    if (configuration->queryInterface(IConfigImpl::iid, &face) != kResultOk || !face) return kInvalidArgument;
    auto* impl = static_cast<IConfigImpl*>(face);
    PathBrowser::Request& request = *impl->getRequest();
    impl->release(); // the caller's reference keeps the configuration

    // A mode of 4 or more is ignored, and the request keeps the mode it had.
    if (mode < 4) request.mode = mode;
    // A configuration may be used for several calls, so the adapter of the previous one is
    // released first. The new one belongs to the request until the next call or the end of the
    // request.
    if (request.callback) request.callback->release();
    request.callback = new PathBrowserCallback(callback);

    CmLinkedList* chosen = PathBrowser::runDialog(request);
    if (chosen && chosen->getCount() > 0)
    {
        // The view takes its own reference to the chosen paths, and browse drops both of its
        // references after the callback. A callback that wants to keep the list must add a
        // reference during onResult.
        auto* list = new ResultList(*chosen);
        callback->onResult(true, list);
        list->release();
    }
    else
        callback->onResult(false, nullptr);
    if (chosen) chosen->release();
    return kResultOk;
}

// --- ResultList -----------------------------------------------------------------------

Factory::ResultList::ResultList(CmLinkedList& paths) : paths(paths)
{
    paths.addRef();
}

Factory::ResultList::~ResultList()
{
    paths.release();
}

tresult Factory::ResultList::queryInterface(const FUID& interfaceId, void** object)
{
    if (!object) return kInvalidArgument;
    if (interfaceId == IList::iid || interfaceId == FUnknown::iid)
        return answer(static_cast<IList*>(this), object);
    return FObject::queryInterface(interfaceId, object);
}

int32 Factory::ResultList::getCount()
{
    return paths.getCount();
}

FUnknown* Factory::ResultList::at(int32 index)
{
    if (index < 0 || index >= paths.getCount()) return nullptr;
    const PathNode* node = nullptr;
    // After at(0) the cursor holds the second node and index 1, so at(1) starts there without
    // walking. The stored node is a bare pointer, so the list must not change while the view is in
    // use.
    if (index == cachedIndex && cachedNode)
        node = static_cast<const PathNode*>(cachedNode);
    else
    {
        node = paths.getHead();
        for (int32 i = 0; i < index && node; ++i)
            node = node->next;
    }
    if (!node) return nullptr;
    // One step on, so that asking for the next index in turn costs one step.
    cachedNode = node->next;
    cachedIndex = index + 1;
    CmObject* element = node->element;
    // An element that is not a path gives null but still counts as an index, so null within the
    // range does not mean the end of the list.
    return element && element->isTypeOf("FPath") ? static_cast<FPath*>(element)->asInterface() : nullptr;
}

// --- PathBrowserCallback ------------------------------------------------------------

Factory::PathBrowserCallback::PathBrowserCallback(ICallback* callback) : callback(callback)
{
    // The callback is used without a check, as browse has already refused null.
    callback->addRef();
}

Factory::PathBrowserCallback::~PathBrowserCallback()
{
    callback->release();
}

tresult Factory::PathBrowserCallback::queryInterface(const FUID& interfaceId, void** object)
{
    if (!object) return kInvalidArgument;
    if (interfaceId == PathBrowser::IPathBrowserCallback::iid || interfaceId == FUnknown::iid)
        return answer(static_cast<PathBrowser::IPathBrowserCallback*>(this), object);
    return FObject::queryInterface(interfaceId, object);
}

void Factory::PathBrowserCallback::report(FPath* path)
{
    // Selecting and confirming both arrive here, so the caller's callback cannot tell them apart.
    callback->onPath(path ? path->asInterface() : nullptr);
}

} // namespace IPathBrowser

} // namespace Quelmarsh

/*
 * Loads a plug-in's code on demand and unloads it when its uses end. A load opens the library,
 * runs its entry function and, in FModule, fetches the factory; a failure leaves the module
 * unloaded. When the last use goes, releaseUse either unloads at once or sends a job to the main
 * run loop, which posts a delayed notice through the messenger; notify then unloads if the count
 * is still zero. A new use cancels a waiting notice. The module's recursive lock guards bundle,
 * factory and count.
 */
#include "framework/services/fmodule.h"

#include "base/fdynlibrary.h"
#include "base/platform/runloop.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/fmessage.h"
#include "framework/services/fmessenger.h"
#include "framework/services/platform/codearchitectures.h"
#include "framework/services/standardplugincontext.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace Quelmarsh
{

using Base::Thread::FGuard;

namespace
{

constexpr char8 kUnloadMessage[] = "Unload";
// Idle ticks between the last use and the unload.
constexpr int32 kUnloadDelay = 100;

std::atomic<bool> deferUnload{true};
std::atomic<bool> keepExecutables{false};

// The pointer under which the messenger knows the module.
FUnknown* receiverOf(CmObject* object)
{
    return static_cast<FUnknown*>(object);
}

// The filter is matched by name, so a temporary message on the stack is enough, and other messages
// waiting for the object stay queued.
void cancelUnloadNotices(CmObject* object)
{
    if (!gMessenger) return;
    FMessage filter(kUnloadMessage);
    gMessenger->cancelPosted(receiverOf(object), &filter);
}

} // namespace

void setDeferUnload(bool defer)
{
    deferUnload.store(defer);
}

bool isDeferUnload()
{
    return deferUnload.load();
}

void keepExecutablesLoaded()
{
    keepExecutables.store(true);
}

bool isKeepExecutables()
{
    return keepExecutables.load();
}

void postUnloadNotice(CmObject* object)
{
    // The creation reference of the new message passes to the messenger, which also releases it
    // when an "Unload" already waits. A delay of 100 means delivery in the 101st flush after this
    // post.
    if (object && gMessenger)
        gMessenger->post(receiverOf(object), new FMessage(kUnloadMessage), true, kUnloadDelay);
}

MetaClass FModuleBase::metaClassRecord("FModuleBase", &createCmObject<FModuleBase>, nullptr,
                                       &CmObject::metaClassRecord);

FModuleBase::FModuleBase(const FNPath& path) : path(path.clone()) {}

FModuleBase::~FModuleBase()
{
    // Must come first: the queue holds no reference to the module, so a message left waiting would
    // reach a destroyed object.
    if (gMessenger) gMessenger->cancelPosted(receiverOf(this));
    // A module ended while loaded gives its code back rather than leaking it.
    FModuleBase::unload();
    if (path) path->release();
}

bool FModuleBase::isEqual(const CmObject* other) const
{
    if (other && other->isTypeOf("FModuleBase", true))
    {
        const auto* module = static_cast<const FModuleBase*>(other);
        if (path && module->path) return path->isEqual(module->path);
    }
    return CmObject::isEqual(other);
}

int32 FModuleBase::notify(FMessage* message)
{
    if (!message || !message->isMessage(kUnloadMessage)) return CmObject::notify(message);
    FGuard guard(lock);
    // The count is tested again because addUse can run before the run loop job has posted its
    // notice, when there is nothing to cancel yet.
    if (useCount <= 0) unload();
    return 1;
}

int32 FModuleBase::addUse()
{
    // Done before taking the lock: a flush holds the messenger's delivery lock while notify takes
    // this one, so the opposite order here could deadlock.
    cancelUnloadNotices(this);
    FGuard guard(lock);
    return ++useCount;
}

int32 FModuleBase::releaseUse()
{
    bool deferred = false;
    {
        FGuard guard(lock);
        // A count of 3 answers 2 here. A count of 1 falls through as the last use, and so does a
        // surplus release at 0, whose -1 is set back to 0 below.
        if (useCount-- > 1) return useCount;
        useCount = 0;
        if (flags & kKeepLoaded) return 0;
        if (isDeferUnload() && gMessenger)
            deferred = true;
        else
            unload();
    }
    if (deferred)
    {
        // The job keeps the module alive until the notice is posted.
        addRef();
        Platform::RunLoop::main().post(
            [this]
            {
                postUnloadNotice(this);
                // If this was the last reference, the destructor withdraws the notice just posted
                // and unloads the module itself.
                release();
            });
    }
    return 0;
}

void FModuleBase::getName(String& name) const
{
    if (path)
        path->getNameWithoutExtension(name, false);
    else
        name.assign("");
}

bool FModuleBase::load()
{
    FGuard guard(lock);
    // With the bundle already there only loadFactory runs, so the entry function is called once
    // per load.
    if ((bundle || loadBundle()) && loadFactory()) return true;
    unload();
    return false;
}

bool FModuleBase::loadBundle()
{
    // Code loads only from an absolute path: never relative to the working folder or
    // to the folder of the loading code.
    if (!path || !path->isAbsolute()) return false;
    const std::string native = path->nativeText();
    String text;
    if (native.empty() || !text.fromUTF8(native.c_str())) return false;
    text.toWideString();
    auto* library = new FDynLibrary;
    if (!library->init(text.text16(), false))
    {
        std::fprintf(stderr, "Cannot load the module \"%s\": %s\n", native.c_str(),
                     library->getLoadError().c_str());
        library->release();
        return false;
    }
    auto entry = reinterpret_cast<BundleEntryFunction>(library->getProcAddress(kBundleEntryName));
    // The member bundle is still null here, so a library whose entry function refuses is dropped
    // without a call to its exit function.
    if (!entry || !entry(library->getHandle()))
    {
        library->release();
        return false;
    }
    bundle = library;
    return true;
}

void FModuleBase::unload()
{
    FGuard guard(lock);
    if (!bundle) return;
    // The order matters: the factory's release and the exit function both run code of the module,
    // so they must be finished before that code is unmapped.
    releaseFactory();
    if (auto exit = reinterpret_cast<BundleExitFunction>(bundle->getProcAddress(kBundleExitName))) exit();
    if (isKeepExecutables())
        bundle->detach();
    else
        bundle->unload();
    bundle->release();
    bundle = nullptr;
    useCount = 0;
}

bool FModuleBase::isLoaded() const
{
    FGuard guard(lock);
    return bundle != nullptr;
}

int32 FModuleBase::getUseCount() const
{
    FGuard guard(lock);
    return useCount;
}

void FModuleBase::setKeepLoaded(bool keep)
{
    FGuard guard(lock);
    // Clearing the flag unloads nothing by itself; the next releaseUse that leaves 0 does.
    flags = keep ? (flags | kKeepLoaded) : (flags & ~kKeepLoaded);
}

bool FModuleBase::isKeepLoaded() const
{
    FGuard guard(lock);
    return (flags & kKeepLoaded) != 0;
}

void* FModuleBase::getProcAddress(const char8* name) const
{
    FGuard guard(lock);
    return bundle ? bundle->getProcAddress(name) : nullptr;
}

bool FModuleBase::getArchitectures(int32& architectures) const
{
    if (!path) return false;
    return Platform::readCodeArchitectures(FDynLibrary::codeFileOf(path->nativeText()), architectures);
}

bool FModuleBase::hasX86_64Code() const
{
    // Starts at 0 so that a module without a path, for which nothing is read, answers false.
    int32 architectures = 0;
    getArchitectures(architectures);
    return (architectures & Platform::hostArchitecture()) != 0;
}

MetaClass FModule::metaClassRecord("FModule", &createCmObject<FModule>, nullptr,
                                   &FModuleBase::metaClassRecord);

FModule::~FModule()
{
    // Needed although the base destructor unloads too: by then virtual calls no longer reach
    // FModule::releaseFactory, and the factory would outlive its code.
    unload();
}

bool FModule::loadFactory()
{
    FGuard guard(lock);
    if (!bundle) return false;
    // Asked once per load: a second load of a loaded module keeps its factory.
    if (factory) return true;
    auto getFactory =
        reinterpret_cast<GetPluginFactoryFunction>(bundle->getProcAddress(kGetPluginFactoryName));
    factory = getFactory ? getFactory() : nullptr;
    if (!factory) return false;
    if (auto* factory3 = queryInterfaceOf<IPluginFactory3>(factory))
    {
        factory3->setHostContext(&StandardPluginContext::InterfaceContainer::instance());
        factory3->release();
    }
    return true;
}

void FModule::releaseFactory()
{
    FGuard guard(lock);
    if (factory) factory->release();
    factory = nullptr;
}

// Pairs with an addUse made for the instance; the last one to end may unload the module.
void FModule::instanceEnded(CmDelegatingUnknown*)
{
    releaseUse();
}

IPluginFactory* FModule::getFactory(bool loadWhenNeeded)
{
    FGuard guard(lock);
    // load takes the same recursive lock again. The answer is borrowed and dies with the next
    // unload, so a caller needs a use to keep it.
    if (!factory && loadWhenNeeded) load();
    return factory;
}

void FModule::setFactoryInfo(const FactoryInfo& info)
{
    FGuard guard(lock);
    factoryInfo = info;
    // Only ever sets the flag: a later record without the bit leaves the module kept until
    // setKeepLoaded(false).
    if (info.flags & kKeepLoadedFactory) flags |= kKeepLoaded;
}

FactoryInfo FModule::getFactoryInfo() const
{
    FGuard guard(lock);
    return factoryInfo;
}

} // namespace Quelmarsh

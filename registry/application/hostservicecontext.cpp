/*
 * Presents the service application to plug-in modules as their host, through a narrow and a wide
 * interface over one static object. Name, version and build are fetched from the service context
 * when asked; the wide face converts each once and keeps the copy. The application path is instead
 * stored here by setApplicationPath and copied into the caller's buffer, under a mutex because
 * setting and reading may happen on different threads.
 */
#include "registry/application/hostservicecontext.h"

#include "base/codepage.h"
#include "base/fstring.h"
#include "framework/services/standardplugincontext.h"
#include "registry/application/serviceapplication.h"

#include <algorithm>
#include <string>

namespace Quelmarsh::MediaRemote
{
namespace
{

// Defined ahead of addedToContainer because statics in one source file are initialized in order,
// and that initializer hands out this object's address.
HostServiceContext theHostContext;

// Modules loaded later find the host context in the container they are given.
const bool addedToContainer = []
{
    StandardPluginContext::InterfaceContainer::instance().addHostInterface(
        static_cast<IHostApplicationA*>(&theHostContext));
    return true;
}();

std::u16string utf16Of(const char8* text)
{
    // The length is passed on explicitly, so the result holds just the converted units; an empty
    // conversion gives an empty string.
    String converted(text, kCP_Utf8, -1, true);
    if (converted.isEmpty()) return {};
    return std::u16string(converted.text16(), static_cast<size_t>(converted.length()));
}

using ContextText = const char8* (ServiceContext::*)();

const char8* contextAnswer(ContextText question)
{
    // Without a service context the narrow getters return null, while the wide ones return an
    // empty text.
    ServiceContext* context = ServiceApplication::instance().getContext();
    return context ? (context->*question)() : nullptr;
}

// A process-wide UTF-16 copy of one answer: filled while it is empty, then kept, so
// the text handed out never changes under a caller.
class WideAnswer
{
public:
    explicit WideAnswer(ContextText question) : question(question) {}

    const char16* text()
    {
        std::lock_guard hold(mutex);
        // An empty copy means no answer yet, so a call made before the service has a context does
        // not settle the matter: the next call asks again.
        if (copy.empty())
            if (const char8* answer = contextAnswer(question))
            {
                copy = utf16Of(answer);
            }
        return copy.c_str();
    }

private:
    const ContextText question;
    std::mutex mutex;
    std::u16string copy; // guarded by mutex
};

WideAnswer wideName(&ServiceContext::getServiceName);
WideAnswer wideVersion(&ServiceContext::getVersion);
WideAnswer wideBuild(&ServiceContext::getBuild);

// Copies a terminated text into a caller's buffer of the interface's size: a longer
// path is cut rather than written past the buffer.
template <class Unit>
void copyPath(const std::basic_string<Unit>& path, Unit* buffer)
{
    // One unit is reserved for the terminator: a path of exactly kMaxApplicationPath units loses
    // its last one, and the zero lands in the buffer's final place.
    const size_t units = std::min(path.size(), size_t(IHostApplicationA::kMaxApplicationPath - 1));
    std::copy_n(path.data(), units, buffer);
    buffer[units] = Unit(0);
}

} // namespace

HostServiceContext& HostServiceContext::instance()
{
    return theHostContext;
}

// No reference is added for the caller, as the object handed out is static or a member of it. The
// wide interface needs the separate wideFace object, since its getters differ from the narrow ones
// only in return type and one class cannot override both.
tresult HostServiceContext::queryInterface(const FUID& interfaceId, void** object)
{
    if (!object) return kInvalidArgument;
    if (interfaceId == FUnknown::iid || interfaceId == IHostApplicationA::iid)
        *object = static_cast<IHostApplicationA*>(this);
    else if (interfaceId == IHostApplicationW::iid)
        *object = static_cast<IHostApplicationW*>(&wideFace);
    else if (interfaceId == IHostClasses::iid)
        *object = static_cast<IHostClasses*>(this);
    else
    {
        *object = nullptr;
        return kNoInterface;
    }
    return kResultOk;
}

const char8* HostServiceContext::getName()
{
    return contextAnswer(&ServiceContext::getServiceName);
}

const char8* HostServiceContext::getVersion()
{
    return contextAnswer(&ServiceContext::getVersion);
}

const char8* HostServiceContext::getBuild()
{
    return contextAnswer(&ServiceContext::getBuild);
}

tresult HostServiceContext::getApplicationPath(char8* buffer)
{
    if (buffer) copyPath(applicationPath(), buffer);
    return kResultOk;
}

tresult HostServiceContext::getExtension(FUnknown** object)
{
    // Success here does not mean an extension exists; callers have to test the pointer.
    if (object) *object = nullptr;
    return kResultOk;
}

tresult HostServiceContext::createInstance(const FUID& classId, void** object)
{
    return classFactory.createInstance(classId, object);
}

void HostServiceContext::setApplicationPath(const Core::String& contentsFolder,
                                            const Core::String& bundleFolder)
{
    // Both folders change under one hold, but each getter locks by itself, so two calls may
    // straddle a change.
    std::lock_guard hold(mutex);
    contents = contentsFolder;
    bundle = bundleFolder;
}

Core::String HostServiceContext::applicationPath() const
{
    // Returned by value, so the copy is made while the lock is held and stays valid after a later
    // set.
    std::lock_guard hold(mutex);
    return contents;
}

Core::String HostServiceContext::bundlePath() const
{
    std::lock_guard hold(mutex);
    return bundle;
}

const char16* HostServiceContext::Wide::getName()
{
    return wideName.text();
}

const char16* HostServiceContext::Wide::getVersion()
{
    return wideVersion.text();
}

const char16* HostServiceContext::Wide::getBuild()
{
    return wideBuild.text();
}

tresult HostServiceContext::Wide::getApplicationPath(char16* buffer)
{
    if (!buffer) return kResultOk;
    // Converted anew on each call, unlike the name, because the path can be set again. The
    // temporary string lives until the statement ends, long enough for the conversion.
    copyPath(utf16Of(owner.applicationPath().c_str()), buffer);
    return kResultOk;
}

} // namespace Quelmarsh::MediaRemote

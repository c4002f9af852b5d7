// The stand-in media-library module "lurvak.bundle": what the server needs of its
// media library, built on nothing but the shared interface headers. It holds no
// media code of its own: filter stacks, path lists and attribute sets come from
// classes that the host makes for it; its media registry knows audio files by their
// extension (audioregistry.h). It exports only the three plug-in entry points.
//
// One source, four test variants, each chosen by one define: LURVAK_NO_FACTORY (no
// "GetPluginFactory"), LURVAK_FAILING_INITIALIZE (initialize answers 1),
// LURVAK_NO_PLUGIN_BASE (the component offers no IPluginBase) and LURVAK_OTHER_CLASS
// (the factory makes another class id).

#include "framework/filesystem/paths/ipath.h"
#include "framework/services/ihostapplication.h"
#include "framework/services/ihostclasses.h"
#include "framework/services/ilogwriter.h"
#include "framework/services/ipluginfactory.h"
#include "media/model/io/ilistserializers.h"
#include "media/model/server/irpnfilterstack.h"
#include "media/service/ivarnholdsetup.h"
#include "server/lurvak/audioregistry.h"
#include "server/lurvak/medialibraryinterfaces.h"
#include "server/lurvak/moduleobjects.h"

#include <cstring>
#include <iterator>
#include <mutex>
#include <string>

namespace Quelmarsh::MediaLibrary
{
namespace
{

#ifdef LURVAK_OTHER_CLASS
// The class description and createInstance both read this one constant, so the id that is listed
// is also the id that can be made.
constexpr FUID kOfferedClassId{0xB7837351, 0x01E9418A, 0x8FEB2EE7, 0x435B88A4};
#else
constexpr FUID kOfferedClassId = kComponentClassId;
#endif

// Returns the object's face for the id, or null for a null object or a refusal. The reference that
// queryInterface added belongs to the caller, who must release it.
template <class I>
I* ask(FUnknown* object, const FUID& id)
{
    void* answer = nullptr;
    if (!object || object->queryInterface(id, &answer) != kResultOk) return nullptr;
    return static_cast<I*>(answer);
}

// Takes the pointer by reference to clear it as well, so a second call on the same member does
// nothing.
template <class I>
void releaseHeld(I*& held)
{
    if (held) held->release();
    held = nullptr;
}

// For the observer's notes only: the path's text with every unit above 0x7F as '?'.
std::string noteTextOf(const char16* text)
{
    std::string narrow;
    // Works on units, not characters: a character stored as a surrogate pair becomes two question
    // marks. A null text gives an empty one.
    for (; text && *text; ++text)
        narrow += *text < 0x80 ? static_cast<char8>(*text) : '?';
    return narrow;
}

// The library's own set-up interface: it takes every call and keeps nothing but the
// note of each archive registered.
class LibrarySetup final : public QmMedia::IVarnholdSetup, private Counted
{
public:
    explicit LibrarySetup(IMediaLibraryObserver* observer) : observer(observer)
    {
        // The set-up is handed out to callers and may outlive the component, so it keeps a
        // reference of its own to the observer.
        if (observer) observer->addRef();
    }

    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        if (!object) return kInvalidArgument;
        if (sameId(interfaceId, QmMedia::IVarnholdSetup::iid) || sameId(interfaceId, FUnknown::iid))
        {
            addRef();
            *object = static_cast<QmMedia::IVarnholdSetup*>(this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return countUp(); }
    uint32 release() override
    {
        const uint32 left = countDown();
        if (left == 0) delete this;
        return left;
    }

    tresult setConfiguration(QmMedia::IAttributes*) override { return kResultOk; }
    void initialize(ILogWriter*) override {}
    void setHostClasses(FUnknown*) override {}
    void setMediaRegistry(QmMedia::IMediumFactory*) override {}
    void setSuppressScanningWhenNoClient(bool) override {}
    void setScanUnknownFileTypes(bool) override {}
    void groupTag(const char8*, const char8*) override {}
    void defineGroup(const char8*, const char16*) override {}
    tresult registerAttribute(const char8*, const char16*, int32, int16, uint32,
                              QmMedia::IAttributeValueConverter*) override
    {
        return kResultOk;
    }
    void registerArchive(IPath* archivePath) override
    {
        // The buffer starts zeroed, so a null path leaves an empty text and the note is just
        // "registerArchive ".
        char16 text[IPath::kPathBufferUnits] = {};
        if (archivePath) archivePath->getFullText(text);
        if (observer) observer->note(("registerArchive " + noteTextOf(text)).c_str());
    }

private:
    ~LibrarySetup() { releaseHeld(observer); }

    IMediaLibraryObserver* observer;
};

// The module's one class, offering all its interfaces from a single object with one shared
// reference count. The host first calls initialize, which collects the observer and the host
// classes; takeSetup then connects the audio registry to the service. terminate gives the host's
// objects back, and the destructor does so again for a component that was never terminated.
class Component final : public IPluginBase,
                        public ILogWriter,
                        public IMediaLibraryA,
                        public IMediaLibrarySetupTarget,
                        public IMediaLibraryArchiveTarget,
                        public IMediaLibraryD,
                        public IMediaLibraryPathLists,
                        private Counted
{
public:
    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        if (!object) return kInvalidArgument;
        *object = nullptr;
        // This id and the next are answered by other objects, so the component's own count does
        // not change for them. A filter stack is new at each query, while the set-up is made once
        // and shared.
        if (sameId(interfaceId, QmMedia::IRpnFilterStack::iid)) return newFilterStack(object);
        if (sameId(interfaceId, QmMedia::IVarnholdSetup::iid))
        {
            // The component keeps the reference from new, and the query below adds the caller's.
            // The set-up stays with the observer known at this moment, so one asked for before
            // initialize writes no notes.
            if (!setup) setup = new LibrarySetup(observer);
            return setup->queryInterface(interfaceId, object);
        }
        *object = faceFor(interfaceId);
        if (!*object) return kNoInterface;
        // Counted only once a face is found, so a refused query leaves the count as it was.
        addRef();
        return kResultOk;
    }
    uint32 addRef() override { return countUp(); }
    uint32 release() override
    {
        const uint32 left = countDown();
        if (left == 0) delete this;
        return left;
    }

    // --- IPluginBase ---
    tresult initialize(FUnknown* context) override
    {
        // Dropping what an earlier initialize took keeps a repeated call from leaking references.
        // Whatever the context does not offer stays null, and the methods that need it test for
        // that.
        releaseHeld(observer);
        releaseHeld(hostClasses);
        observer = ask<IMediaLibraryObserver>(context, IMediaLibraryObserver::iid);
        hostClasses = ask<IHostClasses>(context, IHostClasses::iid);
        std::string hostName;
        if (IHostApplicationA* host = ask<IHostApplicationA>(context, IHostApplicationA::iid))
        {
            // Copied before the host is released, since the text belongs to the host. With
            // HostServiceContext answering, the note reads "initialize Quelmarsh Varnhold Server".
            if (const char8* name = host->getName()) hostName = name;
            host->release();
        }
        note(("initialize " + hostName).c_str());
#ifdef LURVAK_FAILING_INITIALIZE
        // The failure comes after the note and with the references already taken; terminate or the
        // destructor gives them back.
        return kResultFalse;
#else
        return kResultOk;
#endif
    }
    tresult terminate() override
    {
        // Noted before the host's objects are let go; the observer itself is kept for the later
        // "destroyed".
        note("terminate");
        dropHostReferences();
        return kResultOk;
    }

    // --- ILogWriter: every line goes on to the next logger ---
    void write(int64 timestamp, const char8* line) override
    {
        // Held during the whole call, so setNextLogger cannot release the logger while it writes.
        // The mutex is not recursive: the next logger must not write to this component, or change
        // its next logger, from inside the call.
        std::lock_guard hold(loggerLock);
        if (nextLogger) nextLogger->write(timestamp, line);
    }
    void writeWide(int64 timestamp, const char16* line) override
    {
        std::lock_guard hold(loggerLock);
        if (nextLogger) nextLogger->writeWide(timestamp, line);
    }
    void setNextLogger(ILogWriter* next, bool, bool) override
    {
        {
            std::lock_guard hold(loggerLock);
            // Adding before releasing lets the same logger be set twice in a row without being
            // destroyed in between. A null next just ends the forwarding.
            if (next) next->addRef();
            releaseHeld(nextLogger);
            nextLogger = next;
        }
        // Outside the locked block, so an observer that logs through this component does not block
        // itself.
        note("next logger");
    }

    // --- The media-library interfaces ---
    tresult takeSetup(QmMedia::IVarnholdSetup* given) override
    {
        // The same order as for the logger: add first, then release, in case the same set-up is
        // handed in again. Null only lets go of the one held.
        if (given) given->addRef();
        releaseHeld(librarySetup);
        librarySetup = given;
        if (given)
        {
            // The registry gets the host classes before the service gets the registry, so the
            // first medium asked for can already have its attributes. The classes come from
            // initialize, which therefore has to run earlier.
            setAudioRegistryHostClasses(hostClasses);
            offerAudioRegistry(given);
        }
        note("setup");
        return kResultOk;
    }
    // Only the guid is used, for the note; a null guid leaves just "propagate ". The answer is
    // true in either case.
    bool registerArchive(const char16*, const char8* guid, const char8*, bool) override
    {
        note((std::string("propagate ") + (guid ? guid : "")).c_str());
        return true;
    }
    QmMedia::ITList<IPath>* readPathList(const char8* text) override
    {
        // A reader is made for each call. The server registers AbsolutePathListReader for this id,
        // so relative paths are missing from the list that comes back.
        FUnknown* made = makeHostObject(kHostPathListReaderClassId);
        auto* reader = ask<MediaIO::IPathListSerializer>(made, MediaIO::IPathListSerializer::iid);
        // reader holds a reference of its own by now, so the first one can go before the test, and
        // a refused query leaks nothing.
        if (made) made->release();
        if (!reader) return nullptr;
        QmMedia::ITList<IPath>* paths = reader->read(text);
        reader->release();
        return paths;
    }

private:
    ~Component()
    {
        // After terminate the host classes and the set-up are already null, and this passes over
        // them.
        dropHostReferences();
        note("destroyed");
        releaseHeld(setup);
        // Last, because the note above still needs the observer.
        releaseHeld(observer);
    }

    // The observer stays until the end, so that it hears of the destruction.
    void dropHostReferences()
    {
        // The audio registry is shared by the whole process. The test keeps a component that holds
        // no host classes, because it was never initialised or is already terminated, from
        // clearing the ones another component has set.
        if (hostClasses) setAudioRegistryHostClasses(nullptr);
        releaseHeld(hostClasses);
        releaseHeld(librarySetup);
        // Taken only for the logger and held to the end of the method; the members released above
        // are not guarded by it.
        std::lock_guard hold(loggerLock);
        releaseHeld(nextLogger);
    }

    // Each interface is a base at its own address inside the object. The cast must name exactly
    // the interface asked for, because the caller turns the bare pointer straight back into that
    // type, as ask does. No reference is added here.
    void* faceFor(const FUID& id)
    {
#ifndef LURVAK_NO_PLUGIN_BASE
        // FUnknown is reachable through several bases, so one of them is fixed as the answer.
        // Callers can then compare FUnknown pointers to tell whether two faces are the same
        // object.
        if (sameId(id, IPluginBase::iid) || sameId(id, FUnknown::iid)) return static_cast<IPluginBase*>(this);
#else
        if (sameId(id, FUnknown::iid)) return static_cast<ILogWriter*>(this);
#endif
        if (sameId(id, ILogWriter::iid)) return static_cast<ILogWriter*>(this);
        if (sameId(id, IMediaLibraryA::iid)) return static_cast<IMediaLibraryA*>(this);
        if (sameId(id, IMediaLibrarySetupTarget::iid)) return static_cast<IMediaLibrarySetupTarget*>(this);
        if (sameId(id, IMediaLibraryArchiveTarget::iid))
            return static_cast<IMediaLibraryArchiveTarget*>(this);
        if (sameId(id, IMediaLibraryD::iid)) return static_cast<IMediaLibraryD*>(this);
        if (sameId(id, IMediaLibraryPathLists::iid)) return static_cast<IMediaLibraryPathLists*>(this);
        return nullptr;
    }

    FUnknown* makeHostObject(const FUID& classId)
    {
        void* made = nullptr;
        // Before initialize and after terminate there are no host classes, and the answer is null
        // as for a class the host cannot make.
        if (!hostClasses || hostClasses->createInstance(classId, &made) != kResultOk) return nullptr;
        return static_cast<FUnknown*>(made);
    }

    tresult newFilterStack(void** object)
    {
        FUnknown* made = makeHostObject(kHostFilterStackClassId);
        *object = ask<QmMedia::IRpnFilterStack>(made, QmMedia::IRpnFilterStack::iid);
        // ask has added the caller's reference, so this drops the one from the creation. If the
        // object is not a filter stack, the drop gives up the only reference held here.
        if (made) made->release();
        return *object ? kResultOk : kNoInterface;
    }

    void note(const char8* event)
    {
        if (observer) observer->note(event);
    }

    IMediaLibraryObserver* observer = nullptr;
    IHostClasses* hostClasses = nullptr;
    LibrarySetup* setup = nullptr;                   // the library's own
    QmMedia::IVarnholdSetup* librarySetup = nullptr; // the host's, handed in
    std::mutex loggerLock;
    ILogWriter* nextLogger = nullptr; // guarded by loggerLock
};

void copyText(char8* field, size_t size, const char8* text)
{
    // strncpy fills the rest of the range with zeros, so a text shorter than that is closed by
    // them.
    std::strncpy(field, text, size - 1);
}

void copyText(char16* field, size_t units, const char8* text)
{
    // The bound is checked before the text is read, and the field's last unit is left alone. Going
    // through unsigned char keeps a byte above 0x7F at its value: 0xE9 becomes 0x00E9, not 0xFFE9.
    for (size_t i = 0; i + 1 < units && text[i]; ++i)
        field[i] = static_cast<char16>(static_cast<unsigned char>(text[i]));
}

constexpr char8 kVendor[] = "Quelmarsh";
constexpr char8 kCategory[] = "Media Library";
constexpr char8 kClassName[] = "Lurvak";
constexpr char8 kVersion[] = "1.0.0";

// Describes the module's single class and makes its components. The class can be read in three
// forms, narrow, extended and wide, and all of them are filled from the same constants.
class Factory final : public IPluginFactory3, private Counted
{
public:
    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        if (!object) return kInvalidArgument;
        const uint8* id = interfaceId.bytes();
        // One pointer serves all four ids, since IPluginFactory3 extends the older factory
        // interfaces.
        if (!sameId(id, FUnknown::iid) && !sameId(id, IPluginFactory::iid) &&
            !sameId(id, IPluginFactory2::iid) && !sameId(id, IPluginFactory3::iid))
        {
            *object = nullptr;
            return kNoInterface;
        }
        addRef();
        *object = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    uint32 addRef() override { return countUp(); }
    uint32 release() override
    {
        const uint32 left = countDown();
        if (left == 0) delete this;
        return left;
    }

    tresult getFactoryInfo(FactoryInfo* info) override
    {
        copyText(info->vendor, sizeof info->vendor, kVendor);
        info->flags = kUnicodeFactory;
        return kResultOk;
    }
    int32 countClasses() override { return 1; }
    tresult getClassInfo(int32 index, ClassInfo* info) override
    {
        // There is one class, so index 0 is the only valid one; this agrees with countClasses.
        if (index != 0) return kInvalidArgument;
        std::memcpy(info->cid, kOfferedClassId.bytes(), 16);
        info->cardinality = kManyInstances;
        copyText(info->category, sizeof info->category, kCategory);
        copyText(info->name, sizeof info->name, kClassName);
        return kResultOk;
    }
    tresult createInstance(const uint8* classId, const uint8* interfaceId, void** object) override
    {
        if (!object || !interfaceId) return kInvalidArgument;
        *object = nullptr;
        if (!sameId(classId, kOfferedClassId)) return kInvalidArgument;
        auto* component = new Component;
        FUID wanted;
        // The id arrives as 16 raw bytes, while the component's queryInterface takes an FUID.
        std::memcpy(wanted.bytes(), interfaceId, 16);
        const tresult result = component->queryInterface(wanted, object);
        // Drops the reference from new. When a face was granted the count goes from 1 to 2 and
        // back to 1, which is the caller's; when it was refused it goes from 1 to 0 and the
        // component is destroyed.
        component->release();
        return result;
    }
    tresult getClassInfo2(int32 index, ClassInfo2* info) override
    {
        ClassInfo plain{};
        if (getClassInfo(index, &plain) != kResultOk) return kInvalidArgument;
        // ClassInfo2 begins with the fields of ClassInfo, so the plain record is copied over its
        // front and the remaining fields are filled in one by one.
        std::memcpy(info, &plain, sizeof plain);
        copyText(info->vendor, sizeof info->vendor, kVendor);
        copyText(info->version, sizeof info->version, kVersion);
        copyText(info->sdkVersion, sizeof info->sdkVersion, "1.0");
        return kResultOk;
    }
    tresult getClassInfoUnicode(int32 index, ClassInfoUnicode* info) override
    {
        if (index != 0) return kInvalidArgument;
        std::memcpy(info->cid, kOfferedClassId.bytes(), 16);
        info->cardinality = kManyInstances;
        copyText(info->category, sizeof info->category, kCategory);
        // The wide fields are measured in units with std::size, as sizeof would give twice the
        // number and let the copy run past the end. category is a narrow field, so sizeof is right
        // there.
        copyText(info->name, std::size(info->name), kClassName);
        copyText(info->vendor, std::size(info->vendor), kVendor);
        copyText(info->version, std::size(info->version), kVersion);
        copyText(info->sdkVersion, std::size(info->sdkVersion), "1.0");
        return kResultOk;
    }
    // Accepted but not kept: the component gets its context through initialize.
    tresult setHostContext(FUnknown*) override { return kResultOk; }
};

} // namespace
} // namespace Quelmarsh::MediaLibrary

// The loader looks the entry points up by name, so they need C linkage and default visibility.
// There is nothing to prepare or to clean up for the module as a whole, and both bundle calls just
// answer true.
extern "C" __attribute__((visibility("default"))) bool bundleEntry(void*)
{
    return true;
}

extern "C" __attribute__((visibility("default"))) bool bundleExit()
{
    return true;
}

#ifndef LURVAK_NO_FACTORY
// Each call makes a new factory, whose first reference belongs to the caller; releasing it
// destroys the factory.
extern "C" __attribute__((visibility("default"))) Quelmarsh::IPluginFactory* GetPluginFactory()
{
    return new Quelmarsh::MediaLibrary::Factory;
}
#endif

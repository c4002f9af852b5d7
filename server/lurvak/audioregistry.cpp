/*
 * Makes media for audio files, chosen by extension alone, and lists the file types it knows. One
 * registry serves the process: offerAudioRegistry hands it to the service, which then calls
 * createMedium for its files. Each medium owns an attribute set that the host's classes make, so
 * setAudioRegistryHostClasses has to come first for media to be made. The host classes are the
 * only state that changes, and a lock guards them.
 */
#include "server/lurvak/audioregistry.h"

#include "framework/filesystem/paths/ipath.h"
#include "framework/services/ihostclasses.h"
#include "media/model/iattributes.h"
#include "media/model/imedium.h"
#include "media/model/imediumfactory.h"
#include "media/service/ivarnholdsetup.h"
#include "server/lurvak/moduleobjects.h"

#include <array>
#include <cstring>
#include <mutex>
#include <string>

namespace Quelmarsh::MediaLibrary
{
namespace
{

struct AudioType
{
    const char8* extension;
    int32 macType;
    const char8* name;
};

// Packs four characters into one number, the first in the highest byte: "WAVE" is 0x57, 0x41,
// 0x56, 0x45 and becomes 0x57415645. The array length of 5 counts the closing zero, so a text of
// another length does not compile.
constexpr int32 fourChars(const char (&code)[5])
{
    return (code[0] << 24) | (code[1] << 16) | (code[2] << 8) | code[3];
}

// Extensions stand here in lower case and without a dot, because isAudioExtension compares them
// exactly. The position in the table is the index that getFileTypeInfo takes.
constexpr std::array<AudioType, 6> kAudioTypes{{
    {"wav", fourChars("WAVE"), "Wave File"},
    {"aif", fourChars("AIFF"), "AIFF File"},
    {"aiff", fourChars("AIFF"), "AIFF File"},
    {"flac", fourChars("FLAC"), "FLAC File"},
    {"mp3", fourChars("MPG3"), "MP3 File"},
    {"ogg", fourChars("OggS"), "Ogg Vorbis File"},
}};

constexpr char8 kMediaType[] = "AudioFile";
constexpr uint32 kMediaTypeFlags = 2;

// The extension in lower case, or empty when it is missing or not plain ASCII.
std::string lowerExtensionOf(IPath2* path)
{
    char16 units[IPath2::kMaxExtensionUnits] = {};
    if (path->getExtension(units) != kResultOk) return {};
    std::string extension;
    for (const char16* unit = units; *unit; ++unit)
    {
        // One unit outside ASCII rejects the whole extension; the empty answer matches no entry of
        // the table.
        if (*unit >= 0x80) return {};
        const auto letter = static_cast<char8>(*unit);
        // Only A to Z are changed, without the C locale: "WaV" becomes "wav", and digits as in
        // "mp3" stay.
        extension += (letter >= 'A' && letter <= 'Z') ? static_cast<char8>(letter - 'A' + 'a') : letter;
    }
    return extension;
}

bool isAudioExtension(const std::string& extension)
{
    for (const AudioType& type : kAudioTypes)
        if (extension == type.extension) return true;
    return false;
}

// A medium is little more than the owner of its attribute set, and is destroyed by its last
// release.
class AudioMedium final : public QmMedia::IMedium, private Counted
{
public:
    // Takes over the set's reference.
    explicit AudioMedium(QmMedia::IAttributes* attributes) : attributes(attributes) {}

    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        if (!object) return kInvalidArgument;
        if (sameId(interfaceId, QmMedia::IMedium::iid) || sameId(interfaceId, FUnknown::iid))
        {
            addRef();
            *object = static_cast<QmMedia::IMedium*>(this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return countUp(); }
    uint32 release() override
    {
        // The count is kept in a local because the object may be gone by the time it is returned.
        const uint32 left = countDown();
        if (left == 0) delete this;
        return left;
    }

    // No reference is added: the set is valid as long as the medium, and a caller that needs it
    // longer must add its own.
    QmMedia::IAttributes* getAttributes() override { return attributes; }
    // Nothing is ever written into the file, and it is never claimed to be.
    bool reservedQuery1() override { return false; }
    int32 reservedQuery2() override { return 0; }
    bool reservedQuery3() override { return false; }

private:
    // Private, so that a medium cannot be deleted past its reference count.
    ~AudioMedium() { attributes->release(); }

    QmMedia::IAttributes* attributes;
};

// The counting methods answer fixed numbers and queryInterface adds nothing, so no release can
// destroy the registry.
class AudioRegistry final : public QmMedia::IMediumFactory
{
public:
    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        if (!object) return kInvalidArgument;
        if (sameId(interfaceId, QmMedia::IMediumFactory::iid) || sameId(interfaceId, FUnknown::iid))
        {
            *object = static_cast<QmMedia::IMediumFactory*>(this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    // Lives as long as the process.
    uint32 addRef() override { return 2; }
    uint32 release() override { return 1; }

    QmMedia::IMedium* createMedium(IPath2* path, void*) override
    {
        // A missing path, an unreadable extension and an unknown type all end here with no medium.
        if (!path || !isAudioExtension(lowerExtensionOf(path))) return nullptr;
        QmMedia::IAttributes* attributes = newAttributeSet();
        if (!attributes) return nullptr;
        attributes->set("MediaType", FVariant(kMediaType), kMediaTypeFlags);
        // The medium takes the reference that newAttributeSet returned, so there is nothing to
        // release here.
        return new AudioMedium(attributes);
    }
    int32 getFileTypeCount() override { return static_cast<int32>(kAudioTypes.size()); }
    tresult getFileTypeInfo(int32 index, FileTypeInfo* info) override
    {
        if (!info || index < 0 || index >= getFileTypeCount()) return kInvalidArgument;
        const AudioType& type = kAudioTypes[static_cast<size_t>(index)];
        *info = FileTypeInfo{};
        info->macType = type.macType;
        // The record was just cleared and the copy stops one short of the field's end, so a
        // closing zero remains even for a text that fills the field.
        std::strncpy(info->extension, type.extension, sizeof info->extension - 1);
        std::strncpy(info->name, type.name, sizeof info->name - 1);
        return kResultOk;
    }

    void setHostClasses(IHostClasses* given)
    {
        // The new reference is taken before the old one is dropped, so passing the same object
        // again cannot destroy it in between.
        if (given) given->addRef();
        IHostClasses* previous = nullptr;
        {
            std::lock_guard hold(lock);
            previous = hostClasses;
            hostClasses = given;
        }
        // Released after the lock is given up, so that code run by a last release does not run
        // under it.
        if (previous) previous->release();
    }

private:
    // A new empty set with one reference, or null. Scanner threads call this while the
    // module may be terminated, so the host classes are taken under the lock.
    QmMedia::IAttributes* newAttributeSet()
    {
        IHostClasses* classes = nullptr;
        {
            std::lock_guard hold(lock);
            classes = hostClasses;
            // This reference keeps the classes alive through createInstance, which runs without
            // the lock, even if setHostClasses replaces them meanwhile.
            if (classes) classes->addRef();
        }
        if (!classes) return nullptr;
        void* made = nullptr;
        // The result code is not needed: made starts as null and is tested instead.
        classes->createInstance(QmMedia::IAttributes::iid, &made);
        classes->release();
        auto* unknown = static_cast<FUnknown*>(made);
        if (!unknown) return nullptr;
        void* attributes = nullptr;
        unknown->queryInterface(QmMedia::IAttributes::iid, &attributes);
        // The query's own reference is the one passed to the caller; the one from createInstance
        // is dropped whether the query succeeded or not.
        unknown->release();
        return static_cast<QmMedia::IAttributes*>(attributes);
    }

    std::mutex lock;
    IHostClasses* hostClasses = nullptr; // guarded by lock
};

AudioRegistry& theRegistry()
{
    // Never destroyed: the service may still ask it while the process ends.
    static auto* registry = new AudioRegistry;
    return *registry;
}

} // namespace

void setAudioRegistryHostClasses(IHostClasses* hostClasses)
{
    theRegistry().setHostClasses(hostClasses);
}

void offerAudioRegistry(QmMedia::IVarnholdSetup* setup)
{
    if (!setup) return;
    constexpr int32 kYesNo = 2;
    constexpr int16 kNoPrecision = -1;
    setup->registerAttribute("FileWriteProtect", u"Write Protected", kYesNo, kNoPrecision, 0, nullptr);
    setup->registerAttribute("MediaPendingTags", u"Pending Tags", kYesNo, kNoPrecision, 0, nullptr);
    // Comes last, so the attributes are registered before the service can ask for a medium.
    setup->setMediaRegistry(&theRegistry());
}

} // namespace Quelmarsh::MediaLibrary

#pragma once

#include "base/classfactory.h"
#include "framework/filesystem/archives/farchivemanager.h"
#include "framework/filesystem/native/systemfolders.h"
#include "framework/streams/tests/scopedpreferences.h"
#include "media/content/archives/content.h"
#include "media/content/archives/contentpack.h"
#include "media/content/archives/tests/packs_testsupport.h"
#include "media/content/manager/backendvarnhold.h"
#include "media/content/manager/contentmanager.h"
#include "media/content/manager/contentmanagerstate.h"
#include "media/content/manager/tests/recordingvarnhold.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace Quelmarsh::QmMedia::Testing
{

using namespace Quelmarsh::Testing;

// The fields of a test library's description beside its identity.
using DescriptionFields = std::map<ArchiveInfo::Field, std::string>;

inline std::string utf8Of(const String& text)
{
    String copy(text);
    copy.toMultiByte(kCP_Utf8);
    return copy.isEmpty() ? "" : copy.text8();
}

inline std::string idDigits(const FUID& id)
{
    char8 digits[33] = {};
    id.toString(digits);
    return digits;
}

// An identity whose 16 bytes are all the given byte, the last one set apart.
inline FUID idOf(uint8 every, uint8 last)
{
    FUID id;
    for (int i = 0; i < 15; ++i)
        id.bytes()[i] = every;
    id.bytes()[15] = last;
    return id;
}

// Two identities of packs the tests make.
inline const FUID kFirstId = idOf(0x11, 0x01);
inline const FUID kSecondId = idOf(0x22, 0x02);

// The flags and lists the manager shares with the process, back at their start
// values.
inline void resetContentManagerState()
{
    gUseVarnhold = gUseCommonQyxSound = gAllowLibraryRemove = gAutoInitLibraries = true;
    gOnlyRegisteredContent = gRegisterContentPictures = true;
    gOpenArchivesLazily = gAcceptAllContentFiles = gDontAskTwice = gAutoRelocate = false;
    gAutoIgnore = gCheckRejectedLibraries = false;
    gSpecialApplicationNames.removeAll();
    gContentLocationPatchers.removeAll();
    gRelocationFolders.removeAll();
    gDroppedLibraryGuids.clear();
    gContentFilter = nullptr;
}

// A temporary world for one manager: HOME, XDG and preferences folders of its own, the
// recording media service in the backend's slot, real packs and the real archive
// manager, emptied afterwards.
class ManagerTest : public PackFolderTest
{
protected:
    ManagerTest()
    {
        resetContentManagerState();
        SystemFolders::forgetForTests();
        setBackendVarnhold(&service);
    }

    ~ManagerTest() override
    {
        setBackendVarnhold(nullptr);
        FArchiveManager::releaseInstance();
        SystemFolders::forgetForTests();
        resetContentManagerState();
    }

    // A new manager made by class name, as the class factory makes it.
    static Ref<ContentManager> makeManager()
    {
        FUnknown* made = ClassFactory::instance()->createObject("QmMedia::ContentManager");
        EXPECT_NE(made, nullptr);
        return Ref<ContentManager>(castToObject<ContentManager>(made));
    }

    // A pack file with the description and one sample; the open record of it.
    Ref<Content> packedLibrary(const std::string& file, const FUID& id, const DescriptionFields& fields)
    {
        Ref<ArchiveInfo> info(new ArchiveInfo);
        info->setUID(id);
        info->set(ArchiveInfo::kArchiveInfoVersion, String("6"));
        info->set(ArchiveInfo::kVersion, String("1.0.0"));
        info->set(ArchiveInfo::kShortName, String("Lib"));
        info->set(ArchiveInfo::kLongName, String("Library"));
        for (const auto& [field, text] : fields)
            info->set(field, String(text.c_str(), kCP_Utf8, int32(text.size()), false));
        Ref<FMemoryStream> stream(new FMemoryStream);
        EXPECT_TRUE(info->writeOwnXml(stream.get()));
        buildPack(file,
                  std::string(reinterpret_cast<const char*>(stream->getData()), size_t(stream->getSize())));
        auto path = nativePath(folder / file);
        Ref<Content> content(Content::create(path.get()));
        EXPECT_NE(content, nullptr) << file;
        return content;
    }

    // A record that never opened a pack: a file path, an identity and texts.
    static Ref<Content> closedLibrary(const char8* file, const FUID& id, const DescriptionFields& fields = {})
    {
        Ref<Content> content(new Content);
        content->getPath()->setText(String(file).text16(), kPathFile);
        content->setUID(id);
        for (const auto& [field, text] : fields)
            content->set(field, String(text.c_str(), kCP_Utf8, int32(text.size()), false));
        return content;
    }

    // Registers a pack of its own with the archive manager under the identity.
    void registerArchiveOf(const FUID& id, const char8* scheme = "qyxsound")
    {
        if (!anyPack) anyPack = packedLibrary("any.qyxsound", idOf(0xEE, 0xEE), {});
        ASSERT_TRUE(FArchiveManager::instance()->registerArchive(anyPack->getPack(), String(scheme),
                                                                 String(idDigits(id).c_str())));
    }

    ScopedPreferences preferences;
    RecordingVarnhold service;
    Ref<Content> anyPack;
};

} // namespace Quelmarsh::QmMedia::Testing

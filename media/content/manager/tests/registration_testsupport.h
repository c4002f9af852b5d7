#pragma once

#include "cm/cmlinkedlist.h"
#include "framework/services/fdefaults.h"
#include "framework/services/fglobaldefaultpool.h"
#include "framework/services/testing/linerecorder.h"
#include "media/content/archives/contentlocation.h"
#include "media/content/archives/qyxplugininfo.h"
#include "media/content/archives/startupinformation.h"
#include "media/content/manager/registrationlog.h"
#include "media/content/manager/tests/manager_testsupport.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace Quelmarsh::QmMedia::Testing
{

// The recording service with a phase and a scan state the test sets.
class DecidingVarnhold : public RecordingVarnhold
{
public:
    bool initialState() override { return initial; }
    ScanState getScanState(IPath*, bool*) override { return scanState; }

    bool initial = false;
    ScanState scanState = kNotScanned;
};

// Whether the process-wide start-up record exists and what it knows.
enum class Startup
{
    kNone,
    kFirstRun,    // nothing stored from an earlier run
    kStoredBefore // a plug-in list was stored before
};

// A manager made by class name that logs into a recorder and announces to a service
// whose decisions the test sets; the server's flags; the start-up record on request.
class RegistrationTest : public ManagerTest
{
protected:
    RegistrationTest()
    {
        gOnlyRegisteredContent = false;
        setBackendVarnhold(&deciding);
        manager = makeManager();
        manager->setLogWriter(&log);
    }

    ~RegistrationTest() override
    {
        manager.reset();
        StartupInformation::shutDown();
        gDefaultPool->removeGroup(StartupInformation::kGroup);
    }

    // The record as the start-up procedure makes it, with the plug-ins found in this run.
    static void startUp(Startup startup, const std::vector<std::pair<const char8*, const char8*>>& found = {})
    {
        if (startup == Startup::kNone) return;
        if (startup == Startup::kStoredBefore)
        {
            auto* list = new CmLinkedList;
            list->setOwnership(CmContainer::kOwned);
            list->add(new QyxPluginInfo(String("Old"), String("Known")));
            gDefaultPool->getDefaults(StartupInformation::kGroup, StartupInformation::kGroupVersion, true)
                ->setObject(StartupInformation::kPluginsKey, list);
        }
        ASSERT_TRUE(StartupInformation::startUp());
        for (const auto& [vendor, name] : found)
            StartupInformation::instance()->addPlugin(vendor, name);
    }

    // A folder on disk (made unless told otherwise) as a new native path.
    Ref<FNPath> folderPath(const std::string& relative, bool make = true)
    {
        if (make) std::filesystem::create_directories(folder / relative);
        return nativePath(folder / relative, kPathFolder);
    }

    // registerContent with a reference of its own for the call.
    void registerPath(FPath* path, int32 type, const char16* mediaType, uint32 action, int32 version = 1,
                      const char16* family = u"Fam")
    {
        path->addRef();
        manager->registerContent(type, mediaType, path, action, version, family);
    }

    // A saved location of the path with the version.
    void restoreLocation(FPath* path, int32 version)
    {
        manager->getRestoredContentLocations().add(
            new ContentLocation(kFactoryContent, String("Loops"), path, version));
    }

    int32 locationCount() { return manager->getApplicationContentLocations().getCount(); }

    // The head of the entry for these arguments.
    static std::string head(int32 type, const char8* mediaType, uint32 action, int32 version,
                            const char8* family, const std::string& path)
    {
        return RegistrationLog(type, mediaType, action, version, family, path.c_str()).text();
    }

    DecidingVarnhold deciding;
    LineRecorder log;
    Ref<ContentManager> manager;
};

} // namespace Quelmarsh::QmMedia::Testing

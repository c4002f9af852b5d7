#pragma once

#include "base/funknownimpl.h"
#include "framework/services/hostservices.h"
#include "media/database/mediabase.h"
#include "media/database/tests/fedmounts_testsupport.h"
#include "media/database/tests/mediadatabase_testsupport.h"
#include "media/database/tests/mediareads_testsupport.h"
#include "media/database/volumeroots.h"
#include "media/model/imediareceiver.h"
#include "media/model/scanrequest.h"
#include "system/info/applicationpaths.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

// The host's message dialog: answers each question with the next scripted answer
// (0 once they are used up) and keeps the texts it was shown.
class ScriptedMessageDialog : public FUnknownImpl::ImplementsImpl<IHostMessageDialog>
{
public:
    int32 alert(const char16* text, const char16* b1, const char16* b2, const char16* b3) override
    {
        alerts.push_back(utf8Of(text));
        EXPECT_EQ(b1, nullptr);
        EXPECT_EQ(b2, nullptr);
        EXPECT_EQ(b3, nullptr);
        return 0;
    }
    int32 ask(const char16* text, const char16* b1, const char16* b2, const char16* b3, bool*) override
    {
        questions.push_back(utf8Of(text));
        buttons = {utf8Of(b1), utf8Of(b2), b3 ? utf8Of(b3) : "<none>"};
        if (answers.empty()) return 0;
        const int32 answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }

    static std::string utf8Of(const char16* text)
    {
        String copy(text ? text : u"");
        return Sqlite::utf8Copy(copy).text8();
    }

    std::vector<int32> answers;
    std::vector<std::string> questions;
    std::vector<std::string> alerts;
    std::vector<std::string> buttons;
};

// A lookup's receiver that keeps what it is told of the answer's end.
class ProblemReceiver final : public FUnknownImpl::ImplementsImpl<IMediaReceiver, IMediaReceiverProblem>
{
public:
    void onResult(ITList<IMedium>* results) override
    {
        if (results) results->release();
    }
    void cancel() override {}
    void resume() override {}
    void addPendingWork() override {}
    void removePendingWork() override {}
    bool isCanceled() override { return false; }
    bool isFull() override { return false; }
    bool hasPendingWork() override { return false; }
    int32 getMaxBlockSize() override { return 100; }
    int32 getCreationTime() override { return 0; }
    uint64 getOwnerId() override { return 0; }
    void setDone() override { done = true; }
    void onLookupIncomplete(const char8* reason) override { incomplete = reason; }

    bool done = false;
    std::string incomplete;
};

// The host's class provider, for the whole test: it offers the message dialog that is
// set (none while it is null). The facade holds it without a reference and takes a
// provider of null as the start of its termination, so it stays registered.
class StandInHost : public FUnknown
{
public:
    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        if (interfaceId == FUnknown::iid)
        {
            *object = this;
            return kResultOk;
        }
        if (interfaceId == IHostMessageDialog::iid && dialog)
        {
            dialog->addRef();
            *object = static_cast<IHostMessageDialog*>(dialog.get());
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    IPtr<ScriptedMessageDialog> dialog;
};

// A home folder of the test, the facade active with the media attributes registered,
// fed mounts, and helpers that write the database files a media base then opens.
class MediaBaseTest : public MediaDataBaseTest
{
protected:
    void SetUp() override
    {
        MediaDataBaseTest::SetUp();
        configure({}, false);
        VarnholdInstance::getSetup()->setHostClasses(&host);
        System::setupApplicationPaths("Varnhold Test");
        for (auto [id, type] : {std::pair{"MediaType", kAttributeText},
                                {"FileName", kAttributeText},
                                {"Category", kAttributeText},
                                {"Tempo", kAttributeInteger},
                                {"MediaRating", kAttributeReal}})
        {
            if (VarnholdInstance::instance()->getAttributes()->findAttribute(id)) continue;
            ASSERT_EQ(VarnholdInstance::instance()->getAttributes()->_registerAttribute(
                          id, wideOf(id).c_str(), type, 2, 0, nullptr, nullptr),
                      0);
        }
    }
    void TearDown() override
    {
        VolumeRoots::instance().invalidate();
        MediaDataBaseTest::TearDown();
    }

    static std::u16string wideOf(const char* text) { return std::u16string(text, text + std::strlen(text)); }

    void configureFlags(const std::vector<const char*>& on)
    {
        auto configuration = owned<IAttributes>(new PAttributes());
        for (const char* key : on)
            configuration->set(key, FVariant(int64{1}), 0);
        VarnholdInstance::getSetup()->setConfiguration(configuration);
    }

    // A new mounted volume folder; the mount table lists every volume made so far.
    std::string mountVolume(const std::string& name)
    {
        mountPoints.push_back(mounts.newFolder(name));
        mounts.mount(mountPoints);
        VolumeRoots::instance().invalidate();
        return mountPoints.back();
    }

    std::string localFile() const { return home.path + "/config/Varnhold Test/varnhold3.db"; }
    static std::string volumeFile(const std::string& root)
    {
        return root + "/.quelmarsh/databases/varnhold3.db";
    }

    // Creates the file with the tables of a new database and, when given, one volume
    // row: the volume holding the file itself, or a plain root. Answers the volume id.
    int32 createDatabaseFile(const std::string& file, const std::string& volumeRoot, bool holdsFile)
    {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        open(file);
        if (volumeRoot.empty()) return -1;
        execOn(file, "INSERT INTO volumes (id, serial, root, name, flags) VALUES (1, 0, '" + volumeRoot +
                         "', 'v', " + (holdsFile ? "1" : "0") + ")");
        return 1;
    }

    // Rows below the volume of id 1, each with a category.
    static void addRows(const std::string& file, const std::map<std::string, std::string>& categoryByPath)
    {
        for (const auto& [below, category] : categoryByPath)
        {
            const int32 depth = static_cast<int32>(std::ranges::count(below, '/')) + 1;
            execOn(file, "INSERT INTO media (url, depth, volume_id, Category) VALUES ('file://1/" + below +
                             "', " + std::to_string(depth) + ", 1, " +
                             (category.empty() ? "NULL" : "'" + category + "'") + ")");
        }
    }

    static void addSpecialLocation(const std::string& file, const std::string& below)
    {
        execOn(file, "INSERT INTO special_locations (url) VALUES ('file://1/" + below + "')");
    }

    IPtr<MediaBase> openBase()
    {
        auto base = owned(new MediaBase);
        base->setLogWriter(&log);
        EXPECT_TRUE(base->openDatabases());
        return base;
    }

    // Why a lookup of the folders says it is incomplete; empty when it says nothing.
    static std::string lookupProblem(MediaBase& base, const std::vector<std::string>& folders)
    {
        auto receiver = owned(new ProblemReceiver);
        ScanRequest request;
        request.rootSearch = 0;
        request.receiver = static_cast<IMediaReceiver*>(receiver.get());
        IPtr<ITList<IPath>> looked = paths(folders);
        request.pathList = looked.get();
        base.lookupChilds(request);
        return receiver->incomplete;
    }

    static IPtr<ITList<IPath>> paths(const std::vector<std::string>& texts)
    {
        auto list = owned(new ListAdapter<IPath>);
        for (const std::string& text : texts)
        {
            FNPath* path = FNPath::newFolderFromUtf8(text);
            list->addItem(path->asInterface());
            path->release();
        }
        return IPtr<ITList<IPath>>(list.get());
    }

    // A new dialog that the host offers from now on, answering as scripted.
    ScriptedMessageDialog& offerDialog(std::vector<int32> answers)
    {
        host.dialog = owned(new ScriptedMessageDialog);
        host.dialog->answers = std::move(answers);
        return *host.dialog;
    }

    StandInHost host;
    Quelmarsh::FS::Testing::TemporaryFolder home;
    Quelmarsh::FS::Testing::ScopedEnvironment homeVariable{"HOME", home.path};
    Quelmarsh::FS::Testing::ScopedEnvironment configVariable{"XDG_CONFIG_HOME", home.path + "/config"};
    FedMounts mounts;
    std::vector<std::string> mountPoints;
};

} // namespace Quelmarsh::QmMedia::MediaService::Testing

/*
 * A Host is built here and questioned only through interfaces reached from its context, the way a
 * module loaded into it would work. Helper objects come from the context's class factory, and what
 * the test asks of them is then compared with what the Host recorded: dialog requests, progress
 * calls, pool flags. The second test registers an idle handler, lets the main loop run and takes
 * the handler out again through a second platform object. The Host has to outlive the objects made
 * from it, so each test declares it before them.
 */
#include "base/iptr.h"
#include "base/irational.h"
#include "client/tests/clientworld.h"
#include "framework/filesystem/paths/ipath.h"
#include "framework/services/hostcontract.h"
#include "framework/services/hostservices.h"
#include "media/service/iplatform.h"

#include <gtest/gtest.h>

#include <thread>

namespace Quelmarsh::TestHost::HostTests
{
namespace
{

template <class I>
IPtr<I> make(FUnknown* context)
{
    IPtr<IHostClasses> classes = owned(queryInterfaceOf<IHostClasses>(context));
    void* made = nullptr;
    if (!classes || classes->createInstance(I::iid, &made) != kResultOk) return {};
    return owned(static_cast<I*>(made));
}

TEST(TestHost, AnswersTheContractsQuestions)
{
    Settings settings;
    settings.dialogAnswer = 2;
    Host host(settings);

    IPtr<IHostApplicationInfo> info = owned(queryInterfaceOf<IHostApplicationInfo>(host.context()));
    ASSERT_TRUE(info);
    EXPECT_EQ(std::u16string(info->getName()), u"obrinet-host");
    EXPECT_EQ(std::u16string(info->getVersion()), u"1.0");
    EXPECT_EQ(std::u16string(info->getBuild()), u"1");

    IPtr<IHostMessageDialog> dialog = make<IHostMessageDialog>(host.context());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->alert(u"Text", u"OK", nullptr, nullptr), 2);
    bool checked = false;
    // The dialog already exists at this point, so the 1 expected below shows that the answer is
    // read at the time of the call and not when the dialog is made.
    host.setDialogAnswer(1);
    EXPECT_EQ(dialog->ask(u"Sure?", u"Yes", u"No", nullptr, &checked), 1);
    const std::vector<DialogRequest> requests = host.dialogRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].operation, "alert");
    EXPECT_EQ(requests[0].text, u"Text");
    // A button passed as null is recorded as "(none)", so the positions of the three buttons stay
    // readable.
    EXPECT_EQ(requests[0].buttons, (std::vector<std::u16string>{u"OK", u"(none)", u"(none)"}));
    // This follows the last pointer of ask: the alert had no check box to fill in, the second
    // request passed &checked.
    EXPECT_FALSE(requests[0].checkBoxAsked);
    EXPECT_EQ(requests[1].operation, "ask");
    EXPECT_TRUE(requests[1].checkBoxAsked);

    IPtr<IHostProgressDialog> progress = make<IHostProgressDialog>(host.context());
    ASSERT_TRUE(progress);
    // Starts as true so that the false below can only have been written by start.
    bool canceled = true;
    EXPECT_EQ(progress->start(1, u"Moving", &canceled), kResultOk);
    EXPECT_FALSE(canceled);
    progress->setPosition(3);
    progress->end();
    EXPECT_EQ(host.progressCalls(), (std::vector<std::string>{"start 1 Moving", "setPosition 3", "end"}));

    IPtr<IHostPoolAccess> access = make<IHostPoolAccess>(host.context());
    ASSERT_TRUE(access);
    IPtr<IHostMediaPool> pool = owned(access->getMediaPool());
    ASSERT_TRUE(pool);
    EXPECT_FALSE(pool->holdsFile(nullptr));
    pool->flagEditMedia(true);
    pool->flagEditMedia(false);
    EXPECT_EQ(host.poolEditFlags(), (std::vector<bool>{true, false}));

    IPtr<IHostQueueWorker> worker = make<IHostQueueWorker>(host.context());
    ASSERT_TRUE(worker);
    EXPECT_TRUE(worker->canRunNow());
    // Starts as true, so only an answer given on the other thread can turn it false. The join
    // comes before the read, which is why a plain bool is enough.
    bool elsewhere = true;
    std::thread([&] { elsewhere = worker->canRunNow(); }).join();
    EXPECT_FALSE(elsewhere);

    IPtr<IHostSetup> setup = make<IHostSetup>(host.context());
    ASSERT_TRUE(setup);
    IPtr<IHostSetup> same = owned(queryInterfaceOf<IHostSetup>(setup));
    EXPECT_EQ(same.get(), setup.get());

    // The paths and fractions the module's list readers make through the host.
    IPtr<IPath> path = make<IPath>(host.context());
    ASSERT_TRUE(path);
    ASSERT_EQ(path->setFullText(u"/Loops/kick.wav", 0), kResultOk);
    // The call below passes no length, so the buffer takes its size from the interface's own
    // constant.
    char16 text[IPath::kPathBufferUnits] = {};
    ASSERT_EQ(path->getFullText(text), kResultOk);
    EXPECT_EQ(std::u16string(text), u"/Loops/kick.wav");
    IPtr<IRational> fraction = make<IRational>(host.context());
    ASSERT_TRUE(fraction);
    // The fraction is kept as given: 6/8 must not come back reduced to 3/4.
    fraction->set(6, 8);
    EXPECT_EQ(fraction->getNumerator(), 6);
    EXPECT_EQ(fraction->getDenominator(), 8);

    // Anything else is refused.
    IPtr<IHostClasses> classes = owned(queryInterfaceOf<IHostClasses>(host.context()));
    // A non-null start value shows that a refusal also clears the out pointer.
    void* made = reinterpret_cast<void*>(1);
    EXPECT_NE(classes->createInstance(IHostClasses::iid, &made), kResultOk);
    EXPECT_EQ(made, nullptr);
}

TEST(TestHost, CallsIdleHandlersFromItsMainLoop)
{
    Host host;
    // Lives on the stack, so the fixed reference counts keep a release from ever deleting it. In
    // return the test must unregister it before the scope ends, or the host would be left with a
    // dangling pointer.
    struct Counter final : IIdleHandler
    {
        tresult queryInterface(const FUID&, void** object) override
        {
            *object = nullptr;
            return kNoInterface;
        }
        uint32 addRef() override { return 1; }
        uint32 release() override { return 1; }
        void onIdle() override { ++calls; }
        int calls = 0;
    } counter;

    IPtr<IPlatform> platform = make<IPlatform>(host.context());
    ASSERT_TRUE(platform);
    EXPECT_EQ(platform->addIdleHandler(&counter), kResultOk);
    EXPECT_TRUE(Obrinet::Testing::runMainLoopUntil([&] { return counter.calls >= 3; }));
    EXPECT_GE(host.idleSteps(), 3u);

    // Another platform object of the same host shares the registrations.
    IPtr<IPlatform> other = make<IPlatform>(host.context());
    EXPECT_EQ(other->removeIdleHandler(&counter), kResultOk);
    // The first removal already took the handler out, so a repeated one is reported as an error
    // and not ignored.
    EXPECT_EQ(other->removeIdleHandler(&counter), kInvalidArgument);
    EXPECT_EQ(host.idleHandlerCount(), 0u);
}

} // namespace
} // namespace Quelmarsh::TestHost::HostTests

/*
 * Checks how rescans of unreadable files are queued, counted down and handed out, without real
 * waiting. The list reads its time from the fixture's now, which the tests move forward by hand
 * before asking takeDue() for a trigger. failAndWait() joins the steps of one failed attempt, and
 * feeding the returned trigger's request back into it plays a file that keeps failing.
 */
#include "framework/services/testing/linerecorder.h"
#include "media/service/scanning/rescantriggers.h"
#include "media/service/scanning/scanrequestparts.h"
#include "media/service/scanning/tests/scanningtestsupport.h"

#include <gtest/gtest.h>

// The delayed rescans' list on its own: stages, delays, due times and order.
namespace Quelmarsh::QmMedia::MediaService::Testing
{
namespace
{

class RescanTriggerList : public ::testing::Test
{
protected:
    RescanTriggerList()
    {
        // The clock reads the member at the time of the call, so changing now is all it takes to
        // move time.
        triggers.setClock([this] { return now; });
    }

    // Queues the request's rescan and hands out the trigger once due, as a file that
    // stays unreadable would; null when nothing was queued.
    IPtr<RescanTrigger> failAndWait(const ScanRequest& request)
    {
        if (!triggers.add(file.get(), request, &log)) return {};
        EXPECT_FALSE(triggers.takeDue()) << "not due yet";
        // The delay belongs to the stage of the request passed in, not to the lowered one in the
        // trigger. For stage 4 the trigger must still be held back after 999 ms and come out at
        // 1000.
        now += RescanTriggers::delayOfStage(request.index) - 1;
        EXPECT_FALSE(triggers.takeDue()) << "a millisecond early";
        ++now;
        return triggers.takeDue();
    }

    std::vector<std::string> lineTexts()
    {
        std::vector<std::string> texts;
        for (const auto& line : log.takeLines())
            texts.push_back(line.text);
        return texts;
    }

    // Starts 256 ms before the wrap: the first delay of 100 ms stays below it, and the next one of
    // 1000 ms crosses zero. Due times must therefore hold across the overflow.
    uint64 now = 0xFFFFFFFFFFFFFF00ull; // the clock wraps during the cases
    RescanTriggers triggers;
    Quelmarsh::Testing::LineRecorder log;
    IPtr<IPath> file = folderPath("/Loops/Kick.wav");
};

TEST_F(RescanTriggerList, AFileThatStaysUnreadableIsRetriedFiveTimesWithGrowingDelays)
{
    IPtr<ITList<IPath>> paths = pathList({"/Loops", "/Drums"});
    ScanRequest first = requestFor(paths.get(), nullptr);
    first.deep = 1;

    int32 queued = 0;
    ScanRequest request = first;
    std::vector<IPtr<RescanTrigger>> kept;
    // The request starts with index -1, waits 0.1 s and comes back with 4. Stages 4, 3, 2 and 1
    // then wait 1, 5, 30 and 300 s, and the trigger with index 0 is refused by add(), which ends
    // the loop after five rounds.
    while (IPtr<RescanTrigger> trigger = failAndWait(request))
    {
        ++queued;
        request = trigger->getRequest();
        // Keeps the triggers alive, so that their requests can be examined after the loop.
        kept.push_back(trigger);
        // Stops the loop if the stages should fail to run out.
        ASSERT_LT(queued, 10);
    }
    EXPECT_EQ(queued, 5);
    const std::string p = "/Loops/Kick.wav";
    EXPECT_EQ(lineTexts(), (std::vector<std::string>{
                               "FileSystemCache::triggerRescan in 0.1s for: " + p + "\n",
                               "FileSystemCache::triggerRescan in 1.0s for: " + p + "\n",
                               "FileSystemCache::triggerRescan in 5.0s for: " + p + "\n",
                               "FileSystemCache::triggerRescan in 30.0s for: " + p + "\n",
                               "FileSystemCache::triggerRescan in 300.0s for: " + p + "\n",
                           }));

    // Each trigger carries a copy of the request with the path alone and its stage
    // counted down; the original request is left as it was.
    const ScanRequest& copy = kept.front()->getRequest();
    EXPECT_EQ(copy.index, 4);
    EXPECT_EQ(copy.deep, 1);
    IPtr<ITList<IPath>> only = pathListOf(copy.pathList);
    ASSERT_TRUE(only);
    ASSERT_EQ(only->size(), 1);
    EXPECT_EQ(pathTextUtf8(only->at(0)), p);
    EXPECT_EQ(first.index, -1);
    EXPECT_EQ(paths->size(), 2);
    EXPECT_EQ(kept.back()->getRequest().index, 0);
}

TEST_F(RescanTriggerList, StageFiveStartsAtHalfASecondAndStageZeroQueuesNothing)
{
    ScanRequest request;
    request.index = 5;
    IPtr<RescanTrigger> trigger = failAndWait(request);
    ASSERT_TRUE(trigger);
    EXPECT_EQ(trigger->getRequest().index, 4);
    request.index = 0;
    // A refused request leaves no log line either, so the log below holds the line of stage 5
    // alone.
    EXPECT_FALSE(triggers.add(file.get(), request, &log));
    EXPECT_EQ(lineTexts(),
              (std::vector<std::string>{"FileSystemCache::triggerRescan in 0.5s for: /Loops/Kick.wav\n"}));
    EXPECT_EQ(triggers.count(), 0);
}

TEST_F(RescanTriggerList, TheFirstDueTriggerInListOrderComesOutOnePerCall)
{
    ScanRequest slow;
    slow.index = 3; // 5 s
    ScanRequest fast;
    fast.index = 4; // 1 s
    IPtr<IPath> other = folderPath("/Loops/Snare.wav");
    ASSERT_TRUE(triggers.add(file.get(), slow, nullptr));
    ASSERT_TRUE(triggers.add(other.get(), fast, nullptr));
    ASSERT_TRUE(triggers.add(file.get(), fast, nullptr));

    // After 1000 ms both fast triggers are due and the slow one, though first in the list, is not.
    // Snare was queued before the second entry for Kick, so it comes out first; the slow one
    // follows at 5000 ms.
    now += 1000;
    IPtr<RescanTrigger> taken = triggers.takeDue();
    ASSERT_TRUE(taken);
    EXPECT_EQ(pathTextUtf8(pathListOf(taken->getRequest().pathList)->at(0)), "/Loops/Snare.wav");
    taken = triggers.takeDue();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->getRequest().index, 3) << "the second fast one";
    EXPECT_FALSE(triggers.takeDue());
    now += 4000;
    taken = triggers.takeDue();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->getRequest().index, 2);

    ASSERT_TRUE(triggers.add(file.get(), slow, nullptr));
    triggers.clear();
    // Well past the 5 s of the slow stage, so an entry that survived clear() would come out here.
    now += 10000;
    EXPECT_FALSE(triggers.takeDue());
}

} // namespace
} // namespace Quelmarsh::QmMedia::MediaService::Testing

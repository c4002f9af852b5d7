/*
 * Table test of how a message's flag bits become the text that names it.
 */
#include "server/messageflagstext.h"

#include <gtest/gtest.h>

namespace Quelmarsh::Zentrome
{
namespace
{

TEST(MessageFlagsText, ObserverKindsComeFirstThenSetUpThenScanStates)
{
    // 0x61 carries both 0x20 and 0x40 and reads as an observer notice, and 0xC0 carries 0x40 and
    // 0x80 and reads as set-up, so the lower group bit wins. 0x20 and 0x31 match no observer kind
    // and give the bare prefix.
    struct Case
    {
        int64 flags;
        const char* text;
    } cases[] = {
        {0x21, "notifyVarnholdObserver - kOnWorkDone"},
        {0x22, "notifyVarnholdObserver - kOnWorkDone"},
        {0x23, "notifyVarnholdObserver - kOnWriterQueueChanged"},
        {0x29, "notifyVarnholdObserver - kOnUserAttributeRegistered"},
        {0x2b, "notifyVarnholdObserver - kOnUserAttributeRenamed"},
        {0x30, "notifyVarnholdObserver - kOnVarnholdTerminate"},
        {0x20, "notifyVarnholdObserver - "},
        {0x31, "notifyVarnholdObserver - "},
        {0x61, "notifyVarnholdObserver - kOnWorkDone"},
        {0x40, "factorySetupDone"},
        {0xC0, "factorySetupDone"},
        {0x81, "notifyChangedScanState"},
        {0x82, "notifyChangedScanState"},
        {0x100, "notifyChangedScanState"},
        {0x200, "UNKNOWN!!!"},
        {0x1, "UNKNOWN!!!"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(messageFlagsText(c.flags), c.text) << std::hex << c.flags;
}

} // namespace
} // namespace Quelmarsh::Zentrome

/*
 * Registers the standard attributes with a recording setup, compares the count and selected calls
 * as texts, then looks for repeated ids.
 */
#include "server/standardattributes.h"

#include "server/tests/recordingsetup.h"

#include <gtest/gtest.h>

#include <set>

namespace Quelmarsh::Zentrome
{
namespace
{

TEST(StandardAttributes, EightyEightRegistrationsInOrderWithoutFlagsOrConverter)
{
    Testing::RecordingSetup setup;
    registerStandardAttributes(&setup);
    const std::vector<std::string> calls = setup.calls();
    // Stops the test on a wrong count, since the fixed indexes below would read past the end of a
    // short list.
    ASSERT_EQ(calls.size(), 88u);
    EXPECT_EQ(calls.front(), "FilePath \"Path\" 4 -1 0 0");
    EXPECT_EQ(calls[11], "AudioSampleRate \"Sample Rate\" 3 2 0 0");
    EXPECT_EQ(calls[14], "MediaDuration \"Duration\" 3 0 0 0");
    EXPECT_EQ(calls[33], "MusicalTempo \"Tempo\" 3 3 0 0");
    EXPECT_EQ(calls[34], "MusicalBeats \"Bars & Beats\" 1 -1 0 0");
    EXPECT_EQ(calls[35], "MusicalSignature \"Signature\" 6 -1 0 0");
    EXPECT_EQ(calls.back(), "FileScanState \"Scan State\" 0 -1 0 0");

    std::set<std::string> ids;
    // insert answers false for an id already in the set, so a repeated id fails by name.
    for (const StandardAttribute& attribute : standardAttributes())
        EXPECT_TRUE(ids.insert(attribute.id).second) << attribute.id;
}

} // namespace
} // namespace Quelmarsh::Zentrome

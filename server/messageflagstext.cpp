/*
 * Turns the flags of a queued message into words for the server log. messageFlagsText picks the
 * message family from single bits and, for an observer notice, asks observerKindName for the kind
 * in the low five bits.
 */
#include "server/messageflagstext.h"

#include "remote/flags.h"

#include <array>

namespace Quelmarsh::Zentrome
{

const char* observerKindName(int64 kind)
{
    // Kinds 1 and 2 both report finished work.
    static constexpr std::array<const char*, 16> kNames{"kOnWorkDone",
                                                        "kOnWorkDone",
                                                        "kOnWriterQueueChanged",
                                                        "kOnCommitQueueChanged",
                                                        "kOnMediumChanged",
                                                        "kOnScanQueueChanged",
                                                        "kOnSetScanState",
                                                        "kOnStatusMessageAvailable",
                                                        "kOnUserAttributeRegistered",
                                                        "kOnUserAttributeRemoved",
                                                        "kOnUserAttributeRenamed",
                                                        "kOnGroupDefined",
                                                        "kOnGroupAssigned",
                                                        "kOnContentInitStart",
                                                        "kOnContentInitEnd",
                                                        "kOnVarnholdTerminate"};
    // Five bits can hold 0 to 31, so 0 and 17 to 31 do reach this test and give an empty name
    // instead of an index outside the table.
    if (kind < 1 || kind > static_cast<int64>(kNames.size())) return "";
    // Kinds count from 1 and the table from 0: kind 9 reads entry 8, kOnUserAttributeRegistered.
    return kNames[static_cast<std::size_t>(kind - 1)];
}

std::string messageFlagsText(int64 flags)
{
    // The first match wins, so the order matters: a kind's low bits are read only under the
    // observer bit, and 0x60 is logged as an observer notice without a name, not as
    // factorySetupDone.
    if (flags & MessageFlags::kObserver)
        return std::string("notifyVarnholdObserver - ") + observerKindName(flags & 0x1F);
    if (flags & MessageFlags::kFactorySetupDone) return "factorySetupDone";
    if (flags & (0x80 | MessageFlags::kFileSystemChange)) return "notifyChangedScanState";
    return "UNKNOWN!!!";
}

} // namespace Quelmarsh::Zentrome

/*
 * Builds the text of the monitor's debug output. An event line joins a record's path, its decoded
 * flags and the kind chosen for it; the summary line lists just the kinds of a finished batch.
 */
#include "system/fs/monitorlines.h"

#include <array>
#include <string>

namespace Quelmarsh::FS::Detail
{

namespace
{
// The index is the bit number, so the order has to follow MonitorFlag: entry 8, "ItemCreated",
// stands for 0x100.
constexpr std::array<const char*, 23> kFlagNames = {
    "MustScanSubDirs",
    "UserDropped",
    "KernelDropped",
    "EventIdsWrapped",
    "HistoryDone",
    "RootChanged",
    "Mount",
    "Unmount",
    "ItemCreated",
    "ItemRemoved",
    "ItemInodeMetaMod",
    "ItemRenamed",
    "ItemModified",
    "ItemFinderInfoMod",
    "ItemChangeOwner",
    "ItemXattrMod",
    "ItemIsFile",
    "ItemIsDir",
    "ItemIsSymlink",
    "OwnEvent",
    "ItemIsHardlink",
    "ItemIsLastHardlink",
    "ItemCloned",
};
} // namespace

Core::String flagNames(uint32 flags)
{
    Core::String names;
    for (size_t bit = 0; bit < kFlagNames.size(); ++bit)
    {
        // For 0x10100 bits 8 and 16 match, giving "  ItemCreated  ItemIsFile"; bits past the table
        // add no text.
        if (flags & (uint32{1} << bit))
        {
            names += "  ";
            names += kFlagNames[bit];
        }
    }
    return names;
}

Core::String eventLine(int32 index, const Core::String& path, uint32 flags, ChangeKind kind)
{
    return "FSEvent " + std::to_string(index) + ": " + path + " | " + flagNames(flags) + "   --->   " +
           changeKindText(kind) + "\n";
}

Core::String summaryLine(const std::vector<Change>& changes)
{
    Core::String line = "FSEvent --- ";
    for (const Change& change : changes)
    {
        line += " [";
        line += changeKindText(change.kind);
        line += "]";
    }
    line += " -------------------------------------\n";
    return line;
}

} // namespace Quelmarsh::FS::Detail

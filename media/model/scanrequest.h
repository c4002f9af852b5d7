#pragma once

#include "base/funknown.h"
#include "media/model/setupturn.h"

#include <span>

namespace Quelmarsh
{
class IPath;
class IString;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{

class IFilter;
class IMediumFactory;

// How a database query restricts media to a client's filter; 3 bits wherever stored.
enum FilterStrategy : uint8
{
    kVolumeId = 0,
    kMediaId = 1,
    kUrls = 2,
    kUrlsGlob = 3,
};

// 1, 2 and 3 stay; anything else is kVolumeId.
FilterStrategy clampFilterStrategy(int32 value);

// The bits 4-6 of a request's flag byte hold the strategy, bit 7 the sync marker.
namespace RequestFlagBits
{
constexpr uint8 kQueuedAsFactoryScan = 0x01;
constexpr uint8 kClientRequest = 0x02;
constexpr uint8 kHasFilter = 0x04;
constexpr uint8 kStrategyShift = 4;
constexpr uint8 kStrategyMask = 0x70;
constexpr uint8 kSyncMarker = 0x80;

FilterStrategy strategyOf(uint8 flags);
uint8 withStrategy(uint8 flags, int32 strategy);
} // namespace RequestFlagBits

// A client's lookup or scan on its way through the server. A plain value copied
// between threads: every copy holds its own reference on each member that is set,
// taken by copy and given back by release. Members may be null. The receiver, the
// path list (a list of IPath) and the file acceptor are the interfaces of their own
// layers, held here as FUnknown.
struct ScanRequest
{
    FUnknown* receiver = nullptr;
    IFilter* filter = nullptr;
    FUnknown* pathList = nullptr;
    IMediumFactory* scanAccelerator = nullptr;
    FUnknown* fileAcceptor = nullptr;
    uint8 rootSearch = 1;
    uint8 deep = 0;
    uint8 urgent = 0;
    uint8 forceRescan = 0;
    uint8 lookupOnly = 0;
    uint8 mustNotifyDataBaseObservers = 0;
    uint8 nonInterruptibleFactoryScan = 0;
    uint8 cancelDelayedRemoval = 1;
    uint8 singleFileScan = 0;
    uint8 temporaryScan = 0;
    uint8 lookupAndTemporaryScan = 0;
    uint8 synchronousScan = 0;
    uint8 compareFoldersOnly = 0;
    uint8 spareOption = 0;
    int32 index = -1;
    uint8 workByte = 0;
    uint8 requestFlags = 0;

    // Members null, everything else to the defaults above; holds nothing afterwards.
    void init() { *this = ScanRequest(); }
    // Every field of the source, with one reference added per member that is set.
    // What the target held before is not released.
    static void copy(ScanRequest& target, const ScanRequest& source);
    void assign(const ScanRequest& source) { copy(*this, source); }
    // Gives back the members' references; the fields stay as they are.
    void release();

    void setQueuedAsFactoryScan(bool on) { setBit(RequestFlagBits::kQueuedAsFactoryScan, on); }
    bool isQueuedAsFactoryScan() const { return requestFlags & RequestFlagBits::kQueuedAsFactoryScan; }
    void setClientRequest(bool on) { setBit(RequestFlagBits::kClientRequest, on); }
    bool isClientRequest() const { return requestFlags & RequestFlagBits::kClientRequest; }
    // A client's lookup gets its rows as raw column values.
    bool rawResults() const { return isClientRequest(); }
    void setHasFilter(bool on) { setBit(RequestFlagBits::kHasFilter, on); }
    bool hasFilter() const { return requestFlags & RequestFlagBits::kHasFilter; }
    void setSyncMarker(bool on) { setBit(RequestFlagBits::kSyncMarker, on); }
    bool isSyncMarker() const { return requestFlags & RequestFlagBits::kSyncMarker; }
    FilterStrategy filterStrategy() const { return RequestFlagBits::strategyOf(requestFlags); }
    void setFilterStrategy(int32 strategy)
    {
        requestFlags = RequestFlagBits::withStrategy(requestFlags, strategy);
    }

private:
    void setBit(uint8 bit, bool on)
    {
        requestFlags = on ? uint8(requestFlags | bit) : uint8(requestFlags & ~bit);
    }
};

// A request to collect the distinct values of one attribute; copied like ScanRequest.
// The database reads the first option as "raw values wanted" and the third as "all
// levels below each path". result is where one database's collection goes (a
// CmBTreeSet of CmVariant when typed, a MediaIO::CollectedValues when raw); it is
// borrowed, not counted, and each copy may point at its own slot. setUpTurn is the
// requester's place behind the factory set-up, when it has waited for it before.
struct CollectRequest
{
    FUnknown* receiver = nullptr;
    IString* attribute = nullptr;
    IFilter* filter = nullptr;
    FUnknown* pathList = nullptr;
    int64 value = 0;
    uint8 firstOption = 0;
    uint8 rootSearch = 0;
    uint8 thirdOption = 0;
    uint8 requestFlags = 0;
    void* result = nullptr;
    SetUpTurn setUpTurn;

    bool isRaw() const { return firstOption != 0; }
    void setRaw(bool on) { firstOption = on ? 1 : 0; }
    bool isDeep() const { return thirdOption != 0; }
    void setDeep(bool on) { thirdOption = on ? 1 : 0; }

    void init() { *this = CollectRequest(); }
    static void copy(CollectRequest& target, const CollectRequest& source);
    void release();

    FilterStrategy filterStrategy() const { return RequestFlagBits::strategyOf(requestFlags); }
    void setFilterStrategy(int32 strategy)
    {
        requestFlags = RequestFlagBits::withStrategy(requestFlags, strategy);
    }
    void setSyncMarker(bool on)
    {
        requestFlags = on ? uint8(requestFlags | RequestFlagBits::kSyncMarker)
                          : uint8(requestFlags & ~RequestFlagBits::kSyncMarker);
    }
    bool isSyncMarker() const { return requestFlags & RequestFlagBits::kSyncMarker; }
};

// The attribute's 8-bit id for log lines, or an error text when there is none.
const char8* attributeNameOrError(IString* attribute);

// XOR of the CityHash64 values of the paths' UTF-8 full texts (a path without a text
// counts as the empty text): independent of the order, and a path given twice cancels
// out. Names a URL-list restriction.
uint64 pathSetHash(std::span<IPath* const> paths);

} // namespace Quelmarsh::QmMedia

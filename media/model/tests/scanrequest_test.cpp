/*
 * Checks the request records for scanning and collecting, along with the helpers for attribute
 * names and path sets. The filter strategy and several yes/no marks share the one byte
 * requestFlags, so the tests read both the accessors and the raw byte. Copying a record takes
 * references on the objects it points to, and an explicit release on the copy gives them back. The
 * last test covers a hash over path texts that does not depend on their order.
 */
#include "media/model/scanrequest.h"

#include "base/cityhash.h"
#include "base/funknownimpl.h"
#include "base/iptr.h"
#include "base/istring.h"
#include "media/model/io/ifilter.h"
#include "media/model/tests/mediumtestsupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace Quelmarsh::QmMedia
{
namespace
{

using Testing::pathOf;

// Ignores its text; it is there so that a test can read its reference count.
class Counted : public FUnknownImpl::ImplementsImpl<IStringResult>
{
public:
    void setText(const char8*) override {}
};

// Hands out whatever narrow text pointer the test sets. It starts as null, which makes the answer
// for an attribute without text reachable.
class NoText : public FUnknownImpl::ImplementsImpl<IString>
{
public:
    void setText8(const char8*) override {}
    void setText16(const char16*) override {}
    const char8* getText8() override { return text; }
    const char16* getText16() override { return nullptr; }
    void take(void*, bool) override {}
    bool isWideString() const override { return false; }
    const char8* text = nullptr;
};

TEST(ScanRequest, StartsWithTheDefaultOptions)
{
    ScanRequest request;
    request.deep = 1;
    request.index = 4;
    // The values set above must be overwritten, so the checks below prove a real reset and not
    // just fresh members.
    request.init();
    EXPECT_EQ(kVolumeId, request.filterStrategy());
    EXPECT_EQ(-1, request.index);
    EXPECT_EQ(1, request.rootSearch);
    EXPECT_EQ(1, request.cancelDelayedRemoval);
    EXPECT_EQ(0, request.deep);
    EXPECT_EQ(0, request.requestFlags);
    EXPECT_EQ(nullptr, request.receiver);

    CollectRequest collect;
    collect.init();
    // Unlike a scan request, a collect request starts with rootSearch off.
    EXPECT_EQ(0, collect.rootSearch);
    EXPECT_EQ(0, collect.value);
    EXPECT_EQ(kVolumeId, collect.filterStrategy());
}

TEST(ScanRequest, StrategyBitsClampAndLeaveTheOtherFlagsAlone)
{
    // The strategy sits in bits 4 to 6. Values 0 to 3 read back as they are and larger ones as
    // kVolumeId: 0x60 holds 6 and falls back, while 0xBF holds 3 among unrelated bits.
    const struct
    {
        uint8 flags;
        FilterStrategy read;
    } stored[] = {{0x00, kVolumeId}, {0x10, kMediaId},  {0x20, kUrls},     {0x30, kUrlsGlob},
                  {0x40, kVolumeId}, {0x60, kVolumeId}, {0x7F, kVolumeId}, {0xBF, kUrlsGlob}};
    for (const auto& c : stored)
    {
        ScanRequest request;
        request.requestFlags = c.flags;
        EXPECT_EQ(c.read, request.filterStrategy()) << int(c.flags);
    }

    ScanRequest request;
    request.setFilterStrategy(kUrls);
    // 5 is out of range and is stored as strategy 0, so the 0x20 written by kUrls is cleared
    // rather than kept.
    request.setFilterStrategy(5);
    EXPECT_EQ(0, request.requestFlags);
    request.setSyncMarker(true);
    request.setHasFilter(true);
    request.setFilterStrategy(kUrlsGlob);
    // 0x80 is the sync marker, 0x30 is strategy 3 and 0x04 is the filter mark.
    EXPECT_EQ(0xB4, request.requestFlags);
    request.setSyncMarker(false);
    EXPECT_EQ(kUrlsGlob, request.filterStrategy());
    request.setQueuedAsFactoryScan(true);
    request.setClientRequest(true);
    EXPECT_TRUE(request.isQueuedAsFactoryScan() && request.isClientRequest() && request.hasFilter());
    EXPECT_FALSE(request.isSyncMarker());
    // The sync marker's 0x80 is gone. The two new marks take 0x01 and 0x02 between them, next to
    // 0x04 and the strategy's 0x30.
    EXPECT_EQ(0x37, request.requestFlags);

    CollectRequest collect;
    collect.setSyncMarker(true);
    collect.setFilterStrategy(kMediaId);
    EXPECT_EQ(0x90, collect.requestFlags);
    // A negative strategy is clamped to 0 as well, and the sync marker stays set.
    collect.setFilterStrategy(-1);
    EXPECT_TRUE(collect.isSyncMarker());
    EXPECT_EQ(kVolumeId, collect.filterStrategy());

    EXPECT_EQ(kUrls, clampFilterStrategy(2));
    EXPECT_EQ(kVolumeId, clampFilterStrategy(4));
}

TEST(ScanRequest, EachCopyHoldsItsOwnReferences)
{
    IPtr<Counted> receiver = owned(new Counted);
    IPtr<Counted> list = owned(new Counted);
    IPtr<Testing::RecordingFactory> accelerator = owned(new Testing::RecordingFactory);
    ScanRequest source;
    // Plain assignment to the fields takes no reference. The counts of 3 below are therefore the
    // test's own plus one for each of the two copies.
    source.receiver = receiver;
    source.pathList = list;
    source.scanAccelerator = accelerator;
    source.deep = 1;
    source.index = 7;
    source.setFilterStrategy(kUrls);

    ScanRequest copy;
    ScanRequest::copy(copy, source);
    ScanRequest assigned;
    assigned.assign(source);
    EXPECT_EQ(3, receiver->referenceCount());
    EXPECT_EQ(3, list->referenceCount());
    EXPECT_EQ(3, accelerator->referenceCount());
    EXPECT_EQ(1, copy.deep);
    EXPECT_EQ(7, copy.index);
    EXPECT_EQ(kUrls, copy.filterStrategy());
    // Only the copies are released, since source never took references.
    copy.release();
    assigned.release();
    EXPECT_EQ(1, receiver->referenceCount());
    EXPECT_EQ(1, list->referenceCount());
    EXPECT_EQ(1, accelerator->referenceCount());
    EXPECT_EQ(receiver.get(), copy.receiver) << "release leaves the fields";

    IPtr<NoText> attribute = owned(new NoText);
    CollectRequest collect;
    collect.attribute = attribute;
    collect.receiver = receiver;
    collect.value = 42;
    CollectRequest collected;
    CollectRequest::copy(collected, collect);
    EXPECT_EQ(2, attribute->referenceCount());
    EXPECT_EQ(42, collected.value);
    collected.release();
    EXPECT_EQ(1, attribute->referenceCount());
    EXPECT_EQ(1, receiver->referenceCount());
}

TEST(CollectRequest, NamesItsAttributeOrTheError)
{
    // Both failures come back as readable text instead of null, with a different message for a
    // missing object and for an object without text.
    EXPECT_STREQ("ERROR: empty attrObj!", attributeNameOrError(nullptr));
    IPtr<NoText> attribute = owned(new NoText);
    EXPECT_STREQ("ERROR: empty attribute!", attributeNameOrError(attribute));
    attribute->text = "MusicalTempo";
    EXPECT_STREQ("MusicalTempo", attributeNameOrError(attribute));
}

TEST(PathSetHash, XorsTheHashesOfThePathTexts)
{
    IPtr<FNPath> drums = pathOf(u"/a/Drums.wav");
    IPtr<FNPath> bass = pathOf(u"/a/Bass.wav");
    IPtr<FNPath> drumsAgain = pathOf(u"/a/Drums.wav");
    IPtr<FNPath> accented = pathOf(u"/a/\u00e9");

    // No paths give 0, the neutral value of xor.
    EXPECT_EQ(0u, pathSetHash({}));
    std::vector<IPath*> one{drums->asInterface()};
    EXPECT_EQ(cityHash64("/a/Drums.wav"), pathSetHash(one));
    std::vector<IPath*> utf8{accented->asInterface()};
    // The wide path is hashed as UTF-8, so its last letter counts as the bytes C3 A9.
    EXPECT_EQ(cityHash64("/a/\xC3\xA9"), pathSetHash(utf8));

    std::vector<IPath*> forward{drums->asInterface(), bass->asInterface()};
    std::vector<IPath*> backward{bass->asInterface(), drums->asInterface()};
    EXPECT_EQ(cityHash64("/a/Drums.wav") ^ cityHash64("/a/Bass.wav"), pathSetHash(forward));
    EXPECT_EQ(pathSetHash(forward), pathSetHash(backward));
    // Two separate objects with equal text cancel out, as h ^ h is 0. Such a set hashes like the
    // empty one.
    std::vector<IPath*> twice{drums->asInterface(), drumsAgain->asInterface()};
    EXPECT_EQ(0u, pathSetHash(twice));
    // A null entry is not skipped but counts as an empty text.
    std::vector<IPath*> withNull{drums->asInterface(), nullptr};
    EXPECT_EQ(cityHash64("/a/Drums.wav") ^ cityHash64(""), pathSetHash(withNull));
}

} // namespace
} // namespace Quelmarsh::QmMedia

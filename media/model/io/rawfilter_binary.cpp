/*
 * Writes filter trees to a stream and rebuilds them, parent before children. Each node opens with
 * an int32 tag that says what follows: a compound gives operator, child count and children, a
 * condition gives operator, negation and two counted texts. writeBinary first normalises the
 * filter through createCopy, while writeTo takes it as it stands. The reader returns either a
 * complete tree or null and releases what it had built.
 */
#include "base/fstreamer.h"
#include "media/model/io/binarystoragestream.h"
#include "media/model/io/rawfilter.h"
#include "media/model/io/wirevalues.h"

#include <string>

namespace Quelmarsh::QmMedia::Raw
{

using enum ICondition::Operator;
using enum ICompoundFilter::Operator;

namespace
{

// The tags are part of the stored form, so changing a number makes existing data unreadable.
enum Tag : int32
{
    kNoFilter = 0,
    kCompoundTag = 1000,
    kConditionTag = 2000,
};

// Texts are the counted texts of every media-list form.
using MediaIO::readText;
using MediaIO::writeText;

} // namespace

bool Filter::writeTo(IFilter* filter, FStreamer& streamer)
{
    if (ICompoundFilter* node = filter ? filter->getCompound() : nullptr)
    {
        const int32 count = node->getCount();
        // An "and" of two conditions starts with 1000, its operator and 2. The chain stops at the
        // first short write.
        bool written = streamer.writeInt32(kCompoundTag) && streamer.writeInt32(node->getOperator()) &&
                       streamer.writeInt32(count);
        for (int32 index = 0; written && index < count; ++index)
            written = writeTo(node->getChild(index), streamer);
        return written;
    }
    if (ICondition* node = filter ? filter->getCondition() : nullptr)
    {
        // Only an 8-bit text value travels; any other value goes as an empty text.
        return streamer.writeInt32(kConditionTag) && streamer.writeInt32(node->getOperator()) &&
               streamer.writeInt32(node->isNegated() ? 1 : 0) &&
               writeText(streamer, node->getAttributeId()) &&
               writeText(streamer, node->getValue().getString8());
    }
    // A null filter lands here too, since both lookups above then give null.
    return streamer.writeInt32(kNoFilter);
}

void Filter::writeBinary(IFilter* filter, Structures::Int8List& bytes, IAttributeAccess* access)
{
    // Null when the filter or the access is null; writeTo then puts out the empty tag alone.
    Filter* copy = createCopy(filter, access);
    IBStream* stream = MediaIO::BinaryStorageStream::create(bytes);
    IBStreamer streamer(stream, FStreamer::kLittleEndian);
    writeTo(copy, streamer);
    stream->release();
    if (copy) copy->release();
}

Filter* Filter::read(FStreamer& streamer, int32 depth)
{
    int32 tag = kNoFilter;
    if (!streamer.readInt32(tag)) return nullptr;
    if (tag == kCompoundTag)
    {
        int32 compoundOperator = 0;
        int32 count = 0;
        // The outermost node has depth 0, so compounds at depths 0 to 63 are read and one at depth
        // 64 is refused. The limit bounds the recursion on nested input.
        if (depth >= kMaxDepth || !streamer.readInt32(compoundOperator) || !streamer.readInt32(count))
            return nullptr;
        Filter* node = newCompound(compoundOperator);
        // Every child must read whole: a child that does not rejects the compound, so no
        // empty slot and no half of what the writer meant survives.
        for (int32 index = 0; index < count; ++index)
        {
            // The count is only a loop bound and nothing is reserved from it, so an overlong one
            // ends at the first child that cannot be read.
            Filter* child = read(streamer, depth + 1);
            if (!child)
            {
                node->release();
                return nullptr;
            }
            node->appendChild(child);
        }
        return node;
    }
    if (tag == kConditionTag)
    {
        // Starts as an invalid, empty condition whose fields are filled in place; a short read
        // releases it.
        Filter* node = newCondition("", kInvalid, std::string());
        int32 negated = 0;
        if (streamer.readInt32(node->conditionOperator) && streamer.readInt32(negated) &&
            readText(streamer, node->attributeId) && readText(streamer, node->valueText))
        {
            // Any value other than 0 counts as negated, though the writer puts out only 0 or 1.
            node->negated = negated != 0;
            return node;
        }
        node->release();
        return nullptr;
    }
    return nullptr;
}

Filter* Filter::readBinary(IBStream* stream)
{
    if (!stream) return nullptr;
    IBStreamer streamer(stream, FStreamer::kLittleEndian);
    return read(streamer, 0);
}

IFilter* Filter::readFilter(IBStream* stream)
{
    return readBinary(stream);
}

} // namespace Quelmarsh::QmMedia::Raw

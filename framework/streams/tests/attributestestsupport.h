#pragma once

#include "framework/streams/archives/fattributes.h"
#include "framework/streams/archives/fbinarchive.h"
#include "framework/streams/fmemorystream.h"

#include <string>
#include <vector>

namespace Quelmarsh::AttributesTesting
{

// A persistent object for the attribute archives: a number and a link to another
// node (or itself). It holds its link with a reference unless the link is itself.
class ArchiveNode : public CmObject
{
public:
    QM_DECLARE_CM_CLASS(ArchiveNode, CmObject)

    explicit ArchiveNode(int64 value = 0) : value(value) { ++alive; }
    ~ArchiveNode() override
    {
        if (link && link != this) link->release();
        --alive;
    }

    ArchiveNode* clone() const override { return new ArchiveNode(value); }

    void setLink(ArchiveNode* node)
    {
        if (node && node != this) node->addRef();
        if (link && link != this) link->release();
        link = node;
    }

    bool storeAttributes(FAttributes* attributes) override
    {
        if (refuseStore) return false;
        attributes->setInt("value", value);
        attributes->setObject("link", link, FAttributes::kBorrowed);
        return true;
    }
    bool restoreAttributes(FAttributes* attributes) override
    {
        attributes->getInt("value", value);
        auto* read = static_cast<ArchiveNode*>(attributes->getObject("link", "ArchiveNode"));
        setLink(read);
        if (read) read->release();
        return true;
    }

    int64 value;
    ArchiveNode* link = nullptr;
    bool refuseStore = false;
    static inline int alive = 0;
};

// Every report the load-error slot receives while it is installed.
class ErrorRecorder : public IArchiveErrorHandler
{
public:
    void onError(int32 code, const char8* text) override
    {
        codes.push_back(code);
        texts.push_back(text ? text : "");
    }

    std::vector<int32> codes;
    std::vector<std::string> texts;
};

inline std::vector<uint8> contentOf(const FMemoryStream& stream)
{
    return std::vector<uint8>(stream.getData(), stream.getData() + stream.getSize());
}

// The binary form of the list; empty when the write fails.
inline std::vector<uint8> binaryOf(FAttributes& list, bool* written = nullptr)
{
    FMemoryStream stream;
    FBinArchive writer(&stream, FBinArchive::kWriting);
    bool ok = writer.write(list);
    if (written) *written = ok;
    return ok ? contentOf(stream) : std::vector<uint8>();
}

// Reads the bytes into the list; the result of the read.
inline bool readBinary(std::vector<uint8> bytes, FAttributes& list)
{
    FMemoryStream stream(bytes.data(), int64(bytes.size()));
    FBinArchive reader(&stream, FBinArchive::kReading);
    return reader.read(list);
}

} // namespace Quelmarsh::AttributesTesting

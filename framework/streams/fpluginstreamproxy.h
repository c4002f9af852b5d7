#pragma once

#include "framework/streams/istreamproxy.h"

#include <atomic>

namespace Quelmarsh
{

// What a stream proxy needs of the plug-in file system that opened its stream: a
// counted object that keeps the number of its streams still open.
class IPluginStreamOwner : public FUnknown
{
public:
    static constexpr FUID iid{0x1D734089, 0x76FE4C3E, 0xA4F10C4D, 0x922DB0CD};

    virtual std::atomic<int32>& openStreamCount() = 0;

protected:
    ~IPluginStreamOwner() = default;
};

// The proxy handed out for a file that a plug-in file system opened. Each proxy,
// the first and every clone, counts itself into its owner's open streams while it
// lives and holds a reference on the owner, so the file system outlives its streams.
class FPluginStreamProxy : public IStreamProxy
{
public:
    QM_DECLARE_CLASS(FPluginStreamProxy, IStreamProxy)

    // Takes references on the stream and the owner (neither null) and adds 1 to
    // the owner's open-stream count.
    FPluginStreamProxy(IBStream* stream, IPluginStreamOwner* owner);
    ~FPluginStreamProxy() override;

    FPluginStreamProxy* clone() const override;

    IPluginStreamOwner* getOwner() const { return owner; }

private:
    FPluginStreamProxy(const FPluginStreamProxy& other);

    IPluginStreamOwner* owner;
};

} // namespace Quelmarsh

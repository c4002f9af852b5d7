#pragma once

#include "base/funknown.h"

#include <functional>
#include <vector>

namespace Quelmarsh
{

// An FUnknown whose queryInterface is a table of interface ids and the handlers that
// answer them. It lives as long as its owner: addRef and release count nothing.
class InterfaceProvider : public FUnknown
{
public:
    using Handler = std::function<tresult(const FUID& interfaceId, void** object)>;

    InterfaceProvider() = default;
    virtual ~InterfaceProvider() = default;

    // The first entry of an equal id answers; without one the default handler, and
    // without that -1 with object left alone.
    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return 100; }
    uint32 release() override { return 100; }

    // False, keeping the listed handler, when the id is listed already; false for an
    // empty handler.
    bool addInterface(const FUID& interfaceId, Handler handler);
    bool removeInterface(const FUID& interfaceId);
    // An empty handler removes the default.
    void setDefaultHandler(Handler handler);

private:
    struct Entry
    {
        FUID interfaceId;
        Handler handler;
    };

    std::vector<Entry>::iterator find(const FUID& interfaceId);

    std::vector<Entry> entries; // in the order they were added
    Handler defaultHandler;
};

} // namespace Quelmarsh

#pragma once

#include "core/referenceimpl.h"

namespace Quelmarsh::RPC
{

struct Request;

// Runs for each answered request before its caller's promise is fulfilled.
class ISenderHandler : public Core::IReference
{
public:
    // True when the handler did something with the request.
    virtual bool handle(Request& request) = 0;
};

// Does nothing; stands in wherever no handler is given.
class NoSenderHandler final : public Core::ReferenceImpl<ISenderHandler>
{
public:
    bool handle(Request&) override { return true; }
    // The process-wide instance, made on first use and let go at exit.
    static ISenderHandler* instance();
};

} // namespace Quelmarsh::RPC

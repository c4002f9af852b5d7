#pragma once

#include "base/fobject.h"
#include "framework/services/ilogwriter.h"

namespace Quelmarsh
{

// Common base of the loggers: a link of the writer chain. A line goes to the next
// logger when one is attached and, unless it is attached with keepLocal, nowhere
// else; without a next logger (or with keepLocal) the logger writes it itself.
// The next logger is read without a lock: attach one to a plain delegating logger
// only while no other thread logs through it (the buffer loggers lock).
class FDelegatingLogger : public FObject, public ILogWriter
{
public:
    QM_DECLARE_CLASS(FDelegatingLogger, FObject)

    // Releases the next logger.
    ~FDelegatingLogger() override;

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return FObject::addRef(); }
    uint32 release() override { return FObject::release(); }

    void write(int64 timestamp, const char8* text) override;
    // Written locally as UTF-8 (or in the process code page when UTF-8 fails; as
    // the empty text when both fail).
    void writeWide(int64 timestamp, const char16* text) override;
    // Stores keepLocal always; takes a reference to a new next logger and releases
    // the old one. Replay is the buffer loggers' business.
    void setNextLogger(ILogWriter* next, bool replay, bool keepLocal) override;

protected:
    FDelegatingLogger() = default;

    // Writes the line itself.
    virtual void writeLocal(int64 timestamp, const char8* text) = 0;

    ILogWriter* nextLogger() const { return next; }
    bool keepsLocal() const { return keepLocal; }

private:
    ILogWriter* next = nullptr;
    bool keepLocal = false;
};

} // namespace Quelmarsh

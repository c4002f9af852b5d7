#pragma once

#include "cm/cmobject.h"

namespace Quelmarsh
{

class FMessage;

// A message waiting in the messenger: it holds one reference to the message, none
// to the receiver, and the number of further flushes it waits.
class FPostedMessage : public CmObject
{
public:
    QM_DECLARE_CLASS(FPostedMessage, CmObject)

    // Takes over the caller's reference to the message.
    FPostedMessage(FMessage* message, FUnknown* receiver, int32 delay);
    ~FPostedMessage() override;

    // The same message (with a reference of its own), receiver and delay.
    FPostedMessage* clone() const override;

    FMessage* getMessage() const { return message; }
    FUnknown* getReceiver() const { return receiver; }
    int32 getDelay() const { return delay; }
    // Lowers the delay by one; false (unchanged) when it was already 0 or less.
    bool countDown();

private:
    FMessage* message;
    FUnknown* receiver;
    int32 delay;
};

} // namespace Quelmarsh

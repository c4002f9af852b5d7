/*
 * Implements the record of one waiting message, whose constructor adopts a message reference that
 * the destructor gives back.
 */
#include "framework/services/fpostedmessage.h"

#include "framework/services/fmessage.h"

namespace Quelmarsh
{

FPostedMessage::FPostedMessage(FMessage* message, FUnknown* receiver, int32 delay)
    : message(message), receiver(receiver), delay(delay)
{
}

FPostedMessage::~FPostedMessage()
{
    if (message) message->release();
}

FPostedMessage* FPostedMessage::clone() const
{
    if (message) message->addRef();
    return new FPostedMessage(message, receiver, delay);
}

bool FPostedMessage::countDown()
{
    // A delay of 2 answers true twice, then false from there on.
    if (delay <= 0) return false;
    --delay;
    return true;
}

} // namespace Quelmarsh

/*
 * Builds both functions through one helper that pairs the client with a pointer to a service
 * method, so they differ only in the remote method called.
 */
#include "client/facade/externaldatabasequestions.h"

#include "client/facade/serveranswer.h"

namespace Quelmarsh::Obrinet
{

namespace
{

constexpr int64 kYes = 0x80;

using Question = Zentrome::Future<Zentrome::ResultArgs> (Zentrome::RVarn::*)(const Zentrome::EncodedString&);

std::function<bool(const Core::String&)> questionOf(IPtr<Client> client, Question question)
{
    // The returned function holds a reference to the client, which therefore lives at least as
    // long as the function.
    return [client = std::move(client), question](const Core::String& key)
    {
        const auto answer =
            askServer<Zentrome::ResultArgs>(*client, [&](Zentrome::RVarn& service)
                                            { return (service.*question)(Zentrome::EncodedString(key)); });
        // Only bit 0x80 counts as yes: flags of 0x81 answer true, flags of 0x01 false.
        return answer && (answer->flags & kYes) != 0;
    };
}

} // namespace

std::function<bool(const Core::String&)> externalDatabaseMountedQuestion(IPtr<Client> client)
{
    return questionOf(std::move(client), &Zentrome::RVarn::externalDatabaseMounted);
}

std::function<bool(const Core::String&)> externalDatabaseExistQuestion(IPtr<Client> client)
{
    return questionOf(std::move(client), &Zentrome::RVarn::externalDatabaseExist);
}

} // namespace Quelmarsh::Obrinet

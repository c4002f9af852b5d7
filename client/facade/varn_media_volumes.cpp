#include "client/facade/cache_string_bool.h"
#include "client/facade/externaldatabasequestions.h"
#include "client/facade/normalisedpathtext.h"
#include "client/facade/varn.h"

// Whether a volume's database is mounted or exists: answered from a timed cache, so a
// first question answers false at once while the server is asked in the background.

namespace Quelmarsh::Obrinet
{

bool Varn::externalDatabaseMounted(IPath* path)
{
    const Core::String text = pathTextOf(path);
    IPtr<Cache_String_Bool> answers = timedAnswers(mountedAnswers, &externalDatabaseMountedQuestion);
    return answers ? answers->get(text, false) : false;
}

bool Varn::externalDatabaseExist(IPath* path)
{
    const Core::String text = pathTextOf(path);
    IPtr<Cache_String_Bool> answers = timedAnswers(existAnswers, &externalDatabaseExistQuestion);
    return answers ? answers->get(text, false) : false;
}

IPtr<Cache_String_Bool> Varn::timedAnswers(IPtr<Cache_String_Bool>& slot,
                                           std::function<bool(const Core::String&)> (*question)(IPtr<Client>))
{
    std::lock_guard guard(lazyMembersMutex);
    if (!slot)
        if (IPtr<Client> link = currentConnection()) slot = owned(new Cache_String_Bool(question(link)));
    return slot;
}

} // namespace Quelmarsh::Obrinet

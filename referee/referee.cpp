/*
 * Words each refusal as an Italian sentence, and decides whether a name or an answer is acceptable
 * text. A Refused carries both the reason and its sentence, so a catcher can act on one and show
 * the other. The two text checks share isPlainLine() and differ only in the length they allow.
 */
#include "referee/referee.h"

using namespace Qt::Literals::StringLiterals;

namespace referee {

QString refusalText(Refusal why)
{
    switch (why) {
    case Refusal::NoGame:
        return u"Questa partita non è stata seguita dall'arbitro dalla prima domanda: non può essere registrata."_s;
    case Refusal::NotAwaiting:
        return u"Questa domanda ha già la sua risposta: una seconda non conta."_s;
    case Refusal::TimeOver:
        return u"Il tempo della partita è finito: la risposta non conta."_s;
    case Refusal::Paused:
        return u"L'orologio della partita è fermo: la risposta non conta."_s;
    case Refusal::Malformed:
        return u"Questa risposta non sta nella casella del risultato: non conta."_s;
    case Refusal::BadName:
        return u"Questo nome non può essere registrato: la casella del nome non dà a capo né caratteri di controllo, "
               u"e al massimo 32767 caratteri."_s;
    case Refusal::Full:
        return u"La partita ha già tutte le risposte che i contatori possono contare."_s;
    case Refusal::TooManyGames:
        return u"Questo utente ha già troppe partite aperte: chiudine una e riprova."_s;
    case Refusal::Unreachable:
        return u"Non riesco a raggiungere l'arbitro del record: la partita non può essere registrata. "
               u"Il record e le partite già salvate sono al sicuro. "
               u"Riprova tra poco, o chiedi all'amministratore del computer."_s;
    case Refusal::Broken:
        return u"L'arbitro del record non segue più questa partita: non sarà registrata. "
               u"Il record e le partite già salvate sono al sicuro, e la prossima partita funzionerà."_s;
    }
    return {};
}

// what() holds the sentence as UTF-8; the reason is kept beside it because text() words it anew.
Refused::Refused(Refusal why) : std::runtime_error(refusalText(why).toStdString()), m_why(why) {}

namespace {

bool isControl(char32_t c)
{
    // Line feed and carriage return fall below 0x20, which holds a text to one line.
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

bool isPlainLine(QStringView text, qsizetype longest)
{
    // The length is in UTF-16 units, so a character written as a surrogate pair takes two of an
    // answer's four. An empty text passes.
    if (text.size() > longest || !text.isValidUtf16())
        return false;
    for (const char32_t c : text.toUcs4())
        if (isControl(c))
            return false;
    return true;
}

} // namespace

bool isNameTheBoxGives(QStringView name)
{
    return isPlainLine(name, kLongestName);
}

bool isAnswerTheBoxHolds(QStringView typed)
{
    return isPlainLine(typed, kLongestAnswer);
}

} // namespace referee

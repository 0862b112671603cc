#include "referee/servicereferee.h"

namespace referee {

struct ServiceReferee::Connection {};

ServiceReferee::ServiceReferee(QByteArray socketPath) : m_socketPath(std::move(socketPath)) {}

ServiceReferee::~ServiceReferee() = default;

void ServiceReferee::connect()
{
    throw Refused(Refusal::Unreachable);
}

records::StoredRecord ServiceReferee::begin(const QString &)
{
    throw Refused(Refusal::Unreachable);
}

quiz::Question ServiceReferee::nextQuestion()
{
    throw Refused(Refusal::Unreachable);
}

Judgement ServiceReferee::answer(QStringView)
{
    throw Refused(Refusal::Unreachable);
}

void ServiceReferee::pause()
{
    throw Refused(Refusal::Unreachable);
}

void ServiceReferee::resume()
{
    throw Refused(Refusal::Unreachable);
}

Outcome ServiceReferee::end(history::Ending)
{
    throw Refused(Refusal::Unreachable);
}

} // namespace referee

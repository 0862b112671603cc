#include "records/recordcheck.h"

#include "platform/runtime.h"

namespace records {

bool beatsRecord(QStringView recordCaption, QStringView scoreCaption)
{
    const double record = platform::leadingNumericValue(recordCaption);
    const double score = platform::strictNumericValue(scoreCaption);
    return record < score;
}

} // namespace records

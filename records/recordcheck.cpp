/*
 * Compares two score texts as doubles, reading the stored one leniently and the new one strictly.
 */
#include "records/recordcheck.h"

#include "platform/numbers.h"

namespace records {

bool beatsRecord(QStringView storedScore, QStringView scoreText)
{
    const double record = platform::leadingNumericValue(storedScore);
    const double score = platform::strictNumericValue(scoreText);
    return record < score;
}

} // namespace records

/*
 * Computes a band's colour: tint 14, band 200 gives (140, 140, 200).
 */
#include "quiz/stripes.h"

namespace quiz {

Rgb stripeColour(int stripeTint, int band)
{
    const int redGreen = stripeTint * 10;
    return {redGreen, redGreen, band};
}

} // namespace quiz

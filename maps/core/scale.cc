/*
 * scale.cc --
 *
 *	The palette of the maps and the legend, built on the colour scale
 *	of tables.h (the quantisation of a temperature to a scale row is
 *	inline, in core.h).
 */

#include "core/core.h"

namespace maps {

/*
 *----------------------------------------------------------------------
 *
 * PaletteColour --
 *
 *	The colour of a palette index: the scale rows, then land, low
 *	land, no data, white and black.
 *
 * Results:
 *	The colour; the unused tail of the 256 entries repeats the no-data
 *	colour, so that no stray index can look like data.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

Rgb
PaletteColour(int index)
{
    if (index < kScaleRows) {
	return ScaleColour(index);
    }
    switch (index) {
    case kLandIndex:
	return kLandColour;
    case kLowLandIndex:
	return kLowLandColour;
    case kWhiteIndex:
	return Rgb{0xFF, 0xFF, 0xFF};
    case kBlackIndex:
	return Rgb{0x00, 0x00, 0x00};
    default:
	return kNoDataColour;
    }
}

} // namespace maps

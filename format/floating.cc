/*
 * floating.cc --
 *
 *	The floating-point conversions of the format engine: "f", "e", "E",
 *	"g" and "G".  The digits are drawn one at a time from the value
 *	brought into the range 1 to 10, at most 16 significant ones, with
 *	no library formatting or logarithm routine and no allocation.
 */

#include "engine.h"

#include <string.h>

namespace etformat {

namespace {

constexpr int kMaxSignificant = 16; /* Digits et_getdigit draws. */
constexpr int kMaxSteps = 100;  /* Normalisation steps allowed. */
constexpr int kMaxFixedPlaces = 969; /* Exponent plus precision for the
					 * fixed layout. */

/*
 *----------------------------------------------------------------------
 *
 * et_getdigit --
 *
 *	Draws the next decimal digit of a value in the range 0 to 10.
 *
 * Results:
 *	The digit as a character; "0" from the 17th call on and for a NaN.
 *
 * Side effects:
 *	Advances *counter; takes the digit off *value and multiplies the
 *	rest by 10.
 *
 *----------------------------------------------------------------------
 */

HOT_INLINE char
et_getdigit(double *value, int *counter)
{
    if ((*counter)++ >= kMaxSignificant) {
	return '0';
    }
    double v = *value;
    if (v != v) {
	return '0';
    }
    int d = (int) v;
    *value = (v - d) * 10.0;
    return (char) ('0' + d);
}

/*
 *----------------------------------------------------------------------
 *
 * StripZeros --
 *
 *	Removes trailing "0" characters and then a bare "." from the text
 *	that ends before end; the text holds a ".".
 *
 * Results:
 *	The new end of the text.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

HOT_INLINE char *
StripZeros(char *end)
{
    while (end[-1] == '0') {
	end--;
    }
    if (end[-1] == '.') {
	end--;
    }
    return end;
}

/*
 * A floating conversion once its layout is chosen: the value normalised
 * and rounded, ready for its digits to be drawn.
 */
struct FloatLayout {
    double value;		/* In the range 1 to 10, or 0 or a NaN. */
    int exponent;		/* Power of ten taken out of the value. */
    int precision;		/* Digits after the point (fixed layout:
				 * after the point in all). */
    char sign;			/* "-", "+", blank, or 0 for none. */
    bool infinite;		/* Not normalisable: written "NaN". */
    bool exponential;		/* Exponential layout, else fixed. */
    bool stripZeros;		/* Trailing zeros and bare "." go. */
    bool alwaysExponent;	/* Exponent part even for exponent 0. */
};

/*
 *----------------------------------------------------------------------
 *
 * ChooseLayout --
 *
 *	Prepares a floating conversion: takes the sign off the value,
 *	rounds it by half a unit of the last place kept, normalises it into
 *	the range 1 to 10 (the four loops share one step counter, and a
 *	value that needs 100 steps is an infinity) and picks the fixed or
 *	exponential layout.
 *
 * Results:
 *	The layout.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

HOT_INLINE FloatLayout
ChooseLayout(double value, ConversionKind kind, int precision,
	DirectiveFlags flags)
{
    FloatLayout l = {};

    if (precision < 0) {
	precision = 6;
    }
    if (value < 0) {
	value = -value;
	l.sign = '-';
    } else if (flags & FlagPlus) {
	l.sign = '+';
    } else if (flags & FlagBlank) {
	l.sign = ' ';
    }
    if (kind == KindGeneral && precision > 0) {
	precision--;
    }

    double rounder = 0.5;
    for (int i = precision; i > 0; i--) {
	rounder *= 0.1;
    }
    if (kind == KindFixed) {
	value += rounder;
    }

    int exponent = 0;
    if (value > 0) {
	int steps = 0;
	while (value >= 1e8 && steps++ < kMaxSteps) {
	    value *= 1e-8;
	    exponent += 8;
	}
	while (value >= 10 && steps++ < kMaxSteps) {
	    value *= 0.1;
	    exponent++;
	}
	while (value < 1e-8 && steps++ < kMaxSteps) {
	    value *= 1e8;
	    exponent -= 8;
	}
	while (value < 1 && steps++ < kMaxSteps) {
	    value *= 10;
	    exponent--;
	}
	if (steps > kMaxSteps - 1) {
	    l.infinite = true;
	    return l;
	}
    }

    if (kind != KindFixed) {
	value += rounder;
	if (value >= 10) {
	    value *= 0.1;
	    exponent++;
	}
    }

    l.alwaysExponent = kind == KindExponent;
    l.exponential = kind == KindExponent;
    if (kind == KindGeneral) {
	l.stripZeros = !(flags & FlagAlternate);
	if (exponent < -4 || exponent > precision) {
	    l.exponential = true;
	} else {
	    precision -= exponent;
	}
    }
    if (!l.exponential && exponent + precision > kMaxFixedPlaces) {
	l.exponential = true;
    }
    l.value = value;
    l.exponent = exponent;
    l.precision = precision;
    return l;
}

/*
 *----------------------------------------------------------------------
 *
 * WriteFixed --
 *
 *	Writes the digits of the fixed layout at p: the integer part (one
 *	"0" below 1), the point, the zeros before the first significant
 *	digit, the rest of the precision's digits.
 *
 * Results:
 *	The position after the text.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

HOT_INLINE char *
WriteFixed(char *p, const FloatLayout &l, bool point)
{
    int counter = 0;
    double value = l.value;
    int precision = l.precision;

    if (l.exponent < 0) {
	*p++ = '0';
    } else {
	for (int i = l.exponent; i >= 0; i--) {
	    *p++ = et_getdigit(&value, &counter);
	}
    }
    if (point) {
	*p++ = '.';
    }
    if (l.exponent < 0) {
	for (int i = -l.exponent - 1; i > 0 && precision > 0; i--) {
	    *p++ = '0';
	    precision--;
	}
    }
    while (precision-- > 0) {
	*p++ = et_getdigit(&value, &counter);
    }
    if (l.stripZeros && point) {
	p = StripZeros(p);
    }
    return p;
}

/*
 *----------------------------------------------------------------------
 *
 * WriteExponential --
 *
 *	Writes the digits of the exponential layout at p: one digit, the
 *	point, the precision's digits, and the exponent part with at least
 *	two digits.
 *
 * Results:
 *	The position after the text.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

HOT_INLINE char *
WriteExponential(char *p, const FloatLayout &l, bool point, char exponentLetter)
{
    int counter = 0;
    double value = l.value;
    int precision = l.precision;
    int exponent = l.exponent;

    *p++ = et_getdigit(&value, &counter);
    if (point) {
	*p++ = '.';
    }
    while (precision-- > 0) {
	*p++ = et_getdigit(&value, &counter);
    }
    if (l.stripZeros && point) {
	p = StripZeros(p);
    }
    if (exponent != 0 || l.alwaysExponent) {
	*p++ = exponentLetter;
	if (exponent < 0) {
	    *p++ = '-';
	    exponent = -exponent;
	} else {
	    *p++ = '+';
	}
	if (exponent > 99) {
	    *p++ = (char) ('0' + exponent / 100);
	    exponent %= 100;
	}
	*p++ = (char) ('0' + exponent / 10);
	*p++ = (char) ('0' + exponent % 10);
    }
    return p;
}

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * FormatFloating --
 *
 *	Builds the text of a floating conversion at the start of buf (the
 *	conversion buffer), zero fill included.  precision is -1 when
 *	absent; exponentLetter is the first character of the row's digits.
 *	An infinity, which cannot be normalised, is written "NaN"; a NaN is
 *	written as 0 would be.
 *
 * Results:
 *	The length of the text, at most the size of the conversion buffer.
 *
 * Side effects:
 *	Writes into buf.
 *
 *----------------------------------------------------------------------
 */

int
FormatFloating(char *buf, double value, ConversionKind kind,
	char exponentLetter, int precision, int width,
	DirectiveFlags flags)
{
    FloatLayout l = ChooseLayout(value, kind, precision, flags);
    if (l.infinite) {
	memcpy(buf, "NaN", 3);
	return 3;
    }

    bool point = l.precision > 0 || (flags & FlagAlternate);
    char *p = buf;
    if (l.sign) {
	*p++ = l.sign;
    }
    p = l.exponential ? WriteExponential(p, l, point, exponentLetter)
		      : WriteFixed(p, l, point);

    /*
     * Zero fill after the sign character; left-justify turns it off.
     */
    int length = (int) (p - buf);
    if ((flags & (FlagZero | FlagLeft)) == FlagZero && length < width) {
	int fill = width - length;
	int start = l.sign ? 1 : 0;
	memmove(buf + start + fill, buf + start, length - start);
	memset(buf + start, '0', fill);
	length = width;
    }
    return length;
}

}  // namespace etformat

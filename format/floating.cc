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

constexpr int kMaxSignificant = 16;	/* Digits et_getdigit draws. */
constexpr int kMaxSteps = 100;		/* Normalisation steps allowed. */
constexpr int kMaxFixedPlaces = 969;	/* Exponent plus precision for the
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

inline char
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

inline char *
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
	const DirectiveFlags &flags)
{
    if (precision < 0) {
	precision = 6;
    }

    char sign = 0;
    if (value < 0) {
	value = -value;
	sign = '-';
    } else if (flags.plus) {
	sign = '+';
    } else if (flags.blank) {
	sign = ' ';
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

    /*
     * Normalise into the range 1 to 10; the four loops share one step
     * counter, and a value that needs 100 steps is an infinity.
     */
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
	    memcpy(buf, "NaN", 3);
	    return 3;
	}
    }

    if (kind != KindFixed) {
	value += rounder;
	if (value >= 10) {
	    value *= 0.1;
	    exponent++;
	}
    }

    /*
     * Choice of layout.
     */
    bool alwaysExponent = kind == KindExponent;
    bool stripZeros = false;
    bool exponential = kind == KindExponent;
    if (kind == KindGeneral) {
	stripZeros = !flags.alternate;
	if (exponent < -4 || exponent > precision) {
	    exponential = true;
	} else {
	    precision -= exponent;
	}
    }
    if (!exponential && exponent + precision > kMaxFixedPlaces) {
	exponential = true;
    }

    int counter = 0;
    bool point = precision > 0 || flags.alternate;
    char *p = buf;
    if (sign) {
	*p++ = sign;
    }

    if (!exponential) {
	if (exponent < 0) {
	    *p++ = '0';
	} else {
	    for (int i = exponent; i >= 0; i--) {
		*p++ = et_getdigit(&value, &counter);
	    }
	}
	if (point) {
	    *p++ = '.';
	}
	if (exponent < 0) {
	    for (int i = -exponent - 1; i > 0 && precision > 0; i--) {
		*p++ = '0';
		precision--;
	    }
	}
	while (precision-- > 0) {
	    *p++ = et_getdigit(&value, &counter);
	}
	if (stripZeros && point) {
	    p = StripZeros(p);
	}
    } else {
	*p++ = et_getdigit(&value, &counter);
	if (point) {
	    *p++ = '.';
	}
	while (precision-- > 0) {
	    *p++ = et_getdigit(&value, &counter);
	}
	if (stripZeros && point) {
	    p = StripZeros(p);
	}
	if (exponent != 0 || alwaysExponent) {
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
    }

    /*
     * Zero fill after the sign character; left-justify turns it off.
     */
    int length = (int) (p - buf);
    if (flags.zero && !flags.left && length < width) {
	int fill = width - length;
	int start = sign ? 1 : 0;
	memmove(buf + start + fill, buf + start, length - start);
	memset(buf + start, '0', fill);
	length = width;
    }
    return length;
}

}  // namespace etformat

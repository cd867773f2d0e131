/*
 * engine.cc --
 *
 *	The format engine vxprintf: printf-style formatting that hands its
 *	output in pieces to a sink, with the Tcl-aware conversions "q"
 *	(quote for a double-quoted Tcl word), "z" (write and release a
 *	Tcl_Alloc'd string), "r" (ordinal), "b" (base 2), "'" (repeat a
 *	character of the format) and the centring flag "=".
 */

#include "format.h"
#include "engine.h"

#include <stdint.h>
#include <string.h>

using namespace etformat;

namespace {

/*
 * One row of the conversion table.
 */
struct ConversionRow {
    int letter;			/* The conversion character. */
    int base;			/* Radix of the integer kinds, else 0. */
    const char *digits;		/* Digit set; exponent letter first for
				 * the exponential and general kinds. */
    int isSigned;		/* Signed int that takes a sign char. */
    const char *altPrefix;	/* Prefix under "#", last char first. */
    ConversionKind kind;
};

constexpr ConversionRow fmtinfo[] = {
    {'d',  10, "0123456789",       1, nullptr, KindInteger},
    {'s',   0, nullptr,            0, nullptr, KindString},
    {'q',   0, nullptr,            0, nullptr, KindQuoted},
    {'z',   0, nullptr,            0, nullptr, KindOwnedString},
    {'c',   0, nullptr,            0, nullptr, KindChar},
    {'o',   8, "01234567",         0, "0",     KindInteger},
    {'u',  10, "0123456789",       0, nullptr, KindInteger},
    {'x',  16, "0123456789abcdef", 0, "x0",    KindInteger},
    {'X',  16, "0123456789ABCDEF", 0, "X0",    KindInteger},
    {'r',  10, "0123456789",       0, nullptr, KindOrdinal},
    {'f',   0, nullptr,            1, nullptr, KindFixed},
    {'e',   0, "e",                1, nullptr, KindExponent},
    {'E',   0, "E",                1, nullptr, KindExponent},
    {'g',   0, "e",                1, nullptr, KindGeneral},
    {'G',   0, "E",                1, nullptr, KindGeneral},
    {'i',  10, "0123456789",       1, nullptr, KindInteger},
    {'n',   0, nullptr,            0, nullptr, KindCount},
    {'%',   0, nullptr,            0, nullptr, KindPercent},
    {'b',   2, "01",               0, "b0",    KindInteger},
    {'p',  10, "0123456789",       0, nullptr, KindInteger},
    {'\'',  0, nullptr,            0, nullptr, KindLiteralChar},
};
constexpr int kRows = sizeof(fmtinfo) / sizeof(fmtinfo[0]);
static_assert(kRows == 21, "fmtinfo has 21 rows");

/*
 * Index from a conversion character to its row of fmtinfo (first match
 * in row order, as a linear search would find it), or kNoRow.  Built at
 * compile time from fmtinfo so that a directive costs one look-up.
 */
constexpr unsigned char kNoRow = 255;

struct RowIndex {
    unsigned char row[256];
};

constexpr RowIndex
BuildRowIndex()
{
    RowIndex index{};
    for (int c = 0; c < 256; c++) {
	index.row[c] = kNoRow;
    }
    for (int i = kRows - 1; i >= 0; i--) {
	index.row[(unsigned char) fmtinfo[i].letter] = (unsigned char) i;
    }
    return index;
}

constexpr RowIndex rowIndex = BuildRowIndex();

/*
 * How "%q" writes each byte: 0, copied; 1, backslash and three octal
 * digits; any other value, backslash and that character.
 */
constexpr unsigned char NeedEsc[256] = {
    /* 00 */ 1, 1, 1, 1, 1, 1, 1, 1, 'b', 't', 'n', 1, 'f', 'r', 1, 1,
    /* 10 */ 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    /* 20 */ 0, 0, '"', 0, '$', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* 30 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* 40 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* 50 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '[', '\\', ']', 0, 0,
    /* 60 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* 70 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1,
    /* 80 */ 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    /* 90 */ 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    /* A0 */ 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    /* B0 */ 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    /* C0 */ 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    /* D0 */ 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    /* E0 */ 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    /* F0 */ 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
};

/*
 * All blank fill comes from this block, in pieces of at most 120.
 */
constexpr int kSpaces = 120;
constexpr char spaces[kSpaces + 1] =
    "                                                            "
    "                                                            ";
static_assert(sizeof(spaces) == kSpaces + 1, "spaces holds 120 blanks");

constexpr int kMaxWidth = 990;
constexpr int kMaxPrecision = 960;

/*
 *----------------------------------------------------------------------
 *
 * WriteBlanks --
 *
 *	Hands n blanks to the sink from the blank block: pieces of 120
 *	while more than 119 remain, then the rest in one piece.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Calls the sink; nothing when n is 0 or less.
 *
 *----------------------------------------------------------------------
 */

inline void
WriteBlanks(FormatSink sink, void *context, int n)
{
    while (n > kSpaces - 1) {
	sink(context, spaces, kSpaces);
	n -= kSpaces;
    }
    if (n > 0) {
	sink(context, spaces, n);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * ParseNumber --
 *
 *	Reads a run of decimal digits at *fmtPtr, saturating far above the
 *	caps so that a long run cannot overflow.
 *
 * Results:
 *	The number, 0 when there are no digits.
 *
 * Side effects:
 *	Advances *fmtPtr past the digits.
 *
 *----------------------------------------------------------------------
 */

inline int
ParseNumber(const char **fmtPtr)
{
    const char *p = *fmtPtr;
    int n = 0;
    while (*p >= '0' && *p <= '9') {
	if (n < 100000) {
	    n = n * 10 + (*p - '0');
	}
	p++;
    }
    *fmtPtr = p;
    return n;
}

/*
 *----------------------------------------------------------------------
 *
 * Magnitude --
 *
 *	The magnitude of an int given through "*", capped at limit; the
 *	most negative int is handled without overflow.
 *
 * Results:
 *	A value from 0 to limit.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

inline int
Magnitude(int value, int limit)
{
    unsigned int m = value < 0 ? 0u - (unsigned int) value
	    : (unsigned int) value;
    return m > (unsigned int) limit ? limit : (int) m;
}

/*
 *----------------------------------------------------------------------
 *
 * ConvertInteger --
 *
 *	Builds the text of an integer or ordinal conversion backwards from
 *	end: the ordinal suffix, the digits, zeros up to the precision, the
 *	sign character and the alternate prefix.
 *
 * Results:
 *	Pointer to the first character of the text, which runs to end.
 *
 * Side effects:
 *	Writes into the conversion buffer before end.
 *
 *----------------------------------------------------------------------
 */

char *
ConvertInteger(char *end, const ConversionRow *row, uint64_t value,
	char sign, int precision, bool alternate)
{
    char *p = end;

    if (row->kind == KindOrdinal) {
	const char *suffix;
	uint64_t units = value % 10, tens = value % 100;
	if (units == 0 || units > 3 || (tens >= 11 && tens <= 13)) {
	    suffix = "th";
	} else if (units == 1) {
	    suffix = "st";
	} else if (units == 2) {
	    suffix = "nd";
	} else {
	    suffix = "rd";
	}
	*--p = suffix[1];
	*--p = suffix[0];
    }

    /*
     * Constant divisors let the compiler replace the division.
     */
    const char *digits = row->digits;
    switch (row->base) {
    case 10:
	if (value <= UINT32_MAX) {
	    uint32_t v = (uint32_t) value;
	    do {
		*--p = digits[v % 10];
		v /= 10;
	    } while (v > 0);
	} else {
	    do {
		*--p = digits[value % 10];
		value /= 10;
	    } while (value > 0);
	}
	break;
    case 16:
	do {
	    *--p = digits[value & 15];
	    value >>= 4;
	} while (value > 0);
	break;
    case 8:
	do {
	    *--p = digits[value & 7];
	    value >>= 3;
	} while (value > 0);
	break;
    default:
	do {
	    *--p = digits[value & 1];
	    value >>= 1;
	} while (value > 0);
	break;
    }

    while (end - p < precision) {
	*--p = '0';
    }
    if (sign) {
	*--p = sign;
    }
    if (alternate && row->altPrefix && row->altPrefix[0] != *p) {
	for (const char *pre = row->altPrefix; *pre; pre++) {
	    *--p = *pre;
	}
    }
    return p;
}

/*
 * Bytes that each entry of NeedEsc makes in the quoted text.
 */
struct EscapeCost {
    unsigned char cost[256];
};

constexpr EscapeCost
BuildEscapeCost()
{
    EscapeCost table{};
    for (int c = 0; c < 256; c++) {
	table.cost[c] = NeedEsc[c] == 0 ? 1 : NeedEsc[c] == 1 ? 4 : 2;
    }
    return table;
}

constexpr EscapeCost escapeCost = BuildEscapeCost();

/*
 *----------------------------------------------------------------------
 *
 * QuotedSize --
 *
 *	The length of a string once quoted by "%q".
 *
 * Results:
 *	The escaped size in bytes.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

inline size_t
QuotedSize(const unsigned char *s)
{
    size_t n = 0;
    for (; *s; s++) {
	n += escapeCost.cost[*s];
    }
    return n;
}

/*
 *----------------------------------------------------------------------
 *
 * QuoteBytes --
 *
 *	Writes the quoted form of the bytes at *sPtr into out, up to the
 *	end of the string or at most limit bytes of it, whichever comes
 *	first; out must hold 4 * limit bytes (or the whole quoted rest).
 *
 * Results:
 *	The position after the last byte written.
 *
 * Side effects:
 *	Fills out; advances *sPtr past the bytes quoted.
 *
 *----------------------------------------------------------------------
 */

inline char *
QuoteBytes(char *out, const unsigned char **sPtr, size_t limit)
{
    const unsigned char *s = *sPtr;
    for (; limit > 0 && *s; s++, limit--) {
	unsigned char c = *s, e = NeedEsc[c];
	if (e == 0) {
	    *out++ = (char) c;
	} else if (e == 1) {
	    out[0] = '\\';
	    out[1] = (char) ('0' + ((c >> 6) & 3));
	    out[2] = (char) ('0' + ((c >> 3) & 7));
	    out[3] = (char) ('0' + (c & 7));
	    out += 4;
	} else {
	    out[0] = '\\';
	    out[1] = (char) e;
	    out += 2;
	}
    }
    *sPtr = s;
    return out;
}

/*
 *----------------------------------------------------------------------
 *
 * Quote --
 *
 *	Builds the "%q" text of s, followed by a zero byte, in the
 *	conversion buffer when the text and its zero fit in it, else in a
 *	block of exactly that size from Tcl_Alloc.  The string is quoted
 *	into the conversion buffer while it surely fits; only a string
 *	that may not fit is measured first, so the usual short string is
 *	read once.
 *
 * Results:
 *	The text; its length in *lengthPtr; the block taken, or nullptr,
 *	in *blockPtr.
 *
 * Side effects:
 *	May take a block, which the caller releases with Tcl_Free.
 *
 *----------------------------------------------------------------------
 */

char *
Quote(char *buf, const unsigned char *s, size_t *lengthPtr,
	char **blockPtr)
{
    char *const limit = buf + kConversionBufferSize - 1;
    char *out = buf;
    size_t room;

    *blockPtr = nullptr;
    while (*s && (room = (size_t) (limit - out) / 4) > 0) {
	out = QuoteBytes(out, &s, room);
    }
    size_t done = (size_t) (out - buf);
    if (*s == 0) {
	*out = 0;
	*lengthPtr = done;
	return buf;
    }

    size_t n = done + QuotedSize(s);
    char *text = buf;
    if (n + 1 > (size_t) kConversionBufferSize) {
	text = Tcl_Alloc((unsigned int) (n + 1));
	memcpy(text, buf, done);
	*blockPtr = text;
    }
    out = QuoteBytes(text + done, &s, (size_t) -1);
    *out = 0;
    *lengthPtr = n;
    return text;
}

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * vxprintf --
 *
 *	Formats the values after the format string and hands the text to
 *	sink, with context passed through, in output order.  Literal runs
 *	go out in one call straight from the format; blank fill comes in
 *	pieces of at most 120; no call has a length of 0.
 *
 * Results:
 *	The number of characters handed to the sink, or -1 when the format
 *	ends in a lone "%" (which is written).
 *
 * Side effects:
 *	Calls the sink; stores through the pointer of "%n"; releases the
 *	strings of "%z" with Tcl_Free; a "%q" text of more than 999 bytes
 *	takes a block of its own, released at the end of the directive.
 *
 *----------------------------------------------------------------------
 */

int
vxprintf(FormatSink sink, void *context, const char *fmt, va_list ap)
{
    char buf[kConversionBufferSize];	/* Conversion buffer. */
    char *const bufEnd = buf + kConversionBufferSize;
    int count = 0;

    for (;;) {
	/*
	 * A literal run up to the next "%" or the end.
	 */
	if (*fmt != '%') {
	    const char *run = fmt;
	    while (*fmt && *fmt != '%') {
		fmt++;
	    }
	    int n = (int) (fmt - run);
	    if (n > 0) {
		sink(context, run, n);
		count += n;
	    }
	    if (*fmt == 0) {
		return count;
	    }
	}

	/*
	 * fmt is at a "%".  A lone "%" at the end is written and -1
	 * returned.
	 */
	fmt++;
	if (*fmt == 0) {
	    sink(context, "%", 1);
	    return -1;
	}

	DirectiveFlags flags = {};
	for (;; fmt++) {
	    switch (*fmt) {
	    case ' ': flags.blank = true; continue;
	    case '#': flags.alternate = true; continue;
	    case '+': flags.plus = true; continue;
	    case '-': flags.left = true; continue;
	    case '0': flags.zero = true; continue;
	    case '=': flags.centre = true; continue;
	    default: break;
	    }
	    break;
	}
	if (flags.centre) {
	    flags.left = false;
	}

	int width;
	if (*fmt == '*') {
	    int w = va_arg(ap, int);
	    if (w < 0) {
		flags.left = true;
	    }
	    width = Magnitude(w, kMaxWidth);
	    fmt++;
	} else {
	    width = ParseNumber(&fmt);
	}
	if (width > kMaxWidth) {
	    width = kMaxWidth;
	}

	int precision = -1;
	if (*fmt == '.') {
	    fmt++;
	    if (*fmt == '*') {
		precision = Magnitude(va_arg(ap, int), kMaxPrecision);
		fmt++;
	    } else {
		precision = ParseNumber(&fmt);
	    }
	    if (precision > kMaxPrecision) {
		precision = kMaxPrecision;
	    }
	}

	if (*fmt == 'l') {
	    fmt++;
	}

	/*
	 * fmt is at the conversion character, possibly the terminating
	 * zero.
	 */
	unsigned char letter = (unsigned char) *fmt;
	unsigned char rowNo = rowIndex.row[letter];
	const ConversionRow *row = rowNo == kNoRow ? nullptr : &fmtinfo[rowNo];
	ConversionKind kind = row ? row->kind : KindUnrecognised;

	const char *text = buf;	/* Text of the conversion. */
	int length = 0;
	char *ownedString = nullptr;	/* "%z" string to release. */
	char *quoteBlock = nullptr;	/* "%q" block of its own. */

	switch (kind) {
	case KindInteger:
	case KindOrdinal: {
	    uint64_t value;
	    char sign = 0;
	    bool alternate = flags.alternate;
	    if (letter == 'p') {
		/*
		 * A pointer-sized unsigned integer on 64-bit platforms.
		 */
		value = (uint64_t) va_arg(ap, uintptr_t);
	    } else {
		int v = va_arg(ap, int);
		if (row->isSigned && v < 0) {
		    value = 0u - (unsigned int) v;
		    sign = '-';
		} else {
		    value = (unsigned int) v;
		    if (row->isSigned) {
			sign = flags.plus ? '+' : flags.blank ? ' ' : 0;
		    }
		}
	    }
	    if (value == 0 && row->base == 8) {
		alternate = false;
	    }
	    if (flags.zero) {
		int fill = sign ? width - 1 : width;
		if (precision < fill) {
		    precision = fill;
		}
	    }
	    text = ConvertInteger(bufEnd, row, value, sign, precision,
		    alternate);
	    length = (int) (bufEnd - text);
	    break;
	}

	case KindFixed:
	case KindExponent:
	case KindGeneral: {
	    double value = va_arg(ap, double);
	    char exponentLetter = row->digits ? row->digits[0] : 'e';
	    length = FormatFloating(buf, value, kind, exponentLetter,
		    precision, width, flags);
	    break;
	}

	case KindCount:
	    *va_arg(ap, int *) = count;
	    fmt++;
	    continue;

	case KindString:
	case KindOwnedString: {
	    char *s = va_arg(ap, char *);
	    if (s == nullptr) {
		text = "(null)";
		length = precision >= 0 && precision < 6 ? precision : 6;
	    } else {
		if (kind == KindOwnedString) {
		    ownedString = s;
		}
		text = s;
		length = precision >= 0 ? (int) strnlen(s, precision)
			: (int) strlen(s);
	    }
	    break;
	}

	case KindQuoted: {
	    const char *s = va_arg(ap, const char *);
	    if (s == nullptr) {
		s = "(NULL)";
	    }
	    size_t n;
	    text = Quote(buf, (const unsigned char *) s, &n, &quoteBlock);
	    length = precision >= 0 && (size_t) precision < n ? precision
		    : (int) n;
	    break;
	}

	case KindChar:
	case KindLiteralChar: {
	    char c;
	    if (kind == KindChar) {
		c = (char) va_arg(ap, int);
	    } else {
		/*
		 * A "'" at the very end of the format has no character to
		 * repeat: it is written as it stands and formatting ends.
		 */
		c = fmt[1];
		if (c == 0) {
		    sink(context, "%'", 2);
		    return count + 2;
		}
		fmt++;
	    }
	    if (precision < 0) {
		buf[0] = c;
		length = 1;
	    } else {
		memset(buf, c, precision);
		length = precision;
	    }
	    break;
	}

	case KindPercent:
	    buf[0] = '%';
	    length = 1;
	    break;

	case KindUnrecognised:
	    if (letter == 0) {
		sink(context, "%", 1);
		return count + 1;
	    }
	    buf[0] = '%';
	    buf[1] = (char) letter;
	    sink(context, buf, 2);
	    count += 2;
	    fmt++;
	    continue;
	}

	/*
	 * Common output: blank fill before, the text, the release of a
	 * "%z" string, blank fill after, the release of a "%q" block.
	 */
	if (!flags.left) {
	    int fill = width - length;
	    if (fill > 0) {
		if (flags.centre) {
		    fill /= 2;
		    width -= fill;
		    flags.left = true;
		}
		count += fill;
		WriteBlanks(sink, context, fill);
	    }
	}
	if (length > 0) {
	    sink(context, text, length);
	    count += length;
	}
	if (ownedString) {
	    Tcl_Free(ownedString);
	}
	if (flags.left) {
	    int fill = width - length;
	    if (fill > 0) {
		count += fill;
		WriteBlanks(sink, context, fill);
	    }
	}
	if (quoteBlock) {
	    Tcl_Free(quoteBlock);
	}
	fmt++;
    }
}

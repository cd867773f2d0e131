/*
 * engine.h --
 *
 *	Private declarations shared by the files of the format engine: the
 *	conversion kinds, the flags of one directive, and the floating-point
 *	conversion that the main loop of vxprintf calls.  Not for users of
 *	the engine; they include format.h.
 */

#ifndef MARLUME_FORMAT_ENGINE_H
#define MARLUME_FORMAT_ENGINE_H

/*
 * The helpers on a directive's way through vxprintf and FormatFloating
 * are inlined whatever their size, so that the directive's state stays
 * in registers instead of going through memory.
 */
#define HOT_INLINE inline __attribute__((always_inline))

namespace etformat {

/*
 * What a conversion character does, and what it reads from the values.
 */
enum ConversionKind : unsigned char {
    KindInteger,	/* "d" "i" "u" "o" "x" "X" "b" "p": an int */
    KindFixed,		/* "f": a double */
    KindExponent,	/* "e" "E": a double */
    KindGeneral,	/* "g" "G": a double */
    KindCount,		/* "n": a pointer to int, stores the count */
    KindString,		/* "s": a zero-terminated string */
    KindPercent,	/* "%": nothing */
    KindChar,		/* "c": an int, its low byte */
    KindUnrecognised,	/* no row: nothing */
    KindLiteralChar,	/* "'": the next character of the format */
    KindQuoted,		/* "q": a string, quoted for a Tcl word */
    KindOwnedString,	/* "z": a string from Tcl_Alloc, released */
    KindOrdinal		/* "r": an int, written as 1st, 2nd, ... */
};

/*
 * The flags of one directive, as bits of one unsigned int, so that they
 * travel in a register from the parsing to the conversions.
 */
enum DirectiveFlag : unsigned {
    FlagBlank = 1,	/* " ": blank in the sign position */
    FlagAlternate = 2,	/* "#" */
    FlagPlus = 4,	/* "+" */
    FlagLeft = 8,	/* "-": left-justify */
    FlagZero = 16,	/* "0": zero fill */
    FlagCentre = 32	/* "=" */
};
typedef unsigned DirectiveFlags; /* DirectiveFlag bits. */

/* Size of the conversion buffer of one vxprintf call. */
constexpr int kConversionBufferSize = 1000;

int FormatFloating(char *buf, double value, ConversionKind kind,
	char exponentLetter, int precision, int width, DirectiveFlags flags);

}  // namespace etformat

#endif /* MARLUME_FORMAT_ENGINE_H */

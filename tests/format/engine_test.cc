/*
 * engine_test.cc --
 *
 *	Tests of vxprintf's main loop, pieces, directive parsing, caps and
 *	the integer, string, character, quoting and owned-string
 *	conversions.
 */

#include "support.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdint.h>
#include <string.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace {

using Pieces = std::vector<std::string>;

/*
 * The sink sees literal runs whole, straight from the format, a lone
 * trailing "%" and the -1 result, and never a piece of length 0.
 */
TEST(Pieces, LiteralRunsAndTrailingPercent)
{
    Recorded r = Record("");
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(r.pieces.empty());

    const char *plain = "hello, world";
    ClearEvents();
    r = Record(plain);
    EXPECT_EQ(r.result, 12);
    ASSERT_EQ(r.pieces, Pieces{plain});
    EXPECT_EQ(Events().at(0).ptr, plain) << "run not taken from the format";

    r = Record("ab%dcd%s", 5, "");
    EXPECT_EQ(r.pieces, (Pieces{"ab", "5", "cd"}));
    EXPECT_EQ(r.result, 5);

    r = Record("abc%");
    EXPECT_EQ(r.pieces, (Pieces{"abc", "%"}));
    EXPECT_EQ(r.result, -1);

    /* Cut off after its width: not a lone "%", so the count is returned. */
    r = Record("abc%5");
    EXPECT_EQ(r.pieces, (Pieces{"abc", "%"}));
    EXPECT_EQ(r.result, 4);

    r = Record("x%-l");
    EXPECT_EQ(r.pieces, (Pieces{"x", "%"}));
    EXPECT_EQ(r.result, 2);

    r = Record("%5y|");
    EXPECT_EQ(r.pieces, (Pieces{"%y", "|"}));
    EXPECT_EQ(r.result, 3);

    for (const char *f : {"", "a%", "%%%", "%5", "%-=s%0c"}) {
	EXPECT_FALSE(Record(f, "x", 0).emptyPiece) << f;
    }
    EXPECT_FALSE(Record("%.0s%.0c%s|", "abc", 'x', "").emptyPiece);
}

/*
 * Blank fill comes in pieces of at most 120, and the result counts it.
 */
TEST(Pieces, BlankFill)
{
    Recorded r = Record("%1000d", 1);
    ASSERT_EQ(r.pieces.size(), 10u);
    for (int i = 0; i < 8; i++) {
	EXPECT_EQ(r.pieces[i], std::string(120, ' ')) << i;
    }
    EXPECT_EQ(r.pieces[8], std::string(29, ' '));
    EXPECT_EQ(r.pieces[9], "1");
    EXPECT_EQ(r.result, 990);

    r = Record("%=8s|", "abc");
    EXPECT_EQ(r.pieces, (Pieces{"  ", "abc", "   ", "|"}));
    EXPECT_EQ(r.result, 9);

    r = Record("%-240s|", "");
    EXPECT_EQ(r.pieces,
	    (Pieces{std::string(120, ' '), std::string(120, ' '), "|"}));
}

TEST(Count, StoresCharactersSoFar)
{
    int at = -1, atStart = -1;
    Recorded r = Record("%nab%5n%d", &atStart, &at, 7);
    EXPECT_EQ(atStart, 0);
    EXPECT_EQ(at, 2) << "width of %n must be ignored";
    EXPECT_EQ(r.text, "ab7");
}

struct IntCase {
    const char *format;
    int value;
    const char *want;
};

/*
 * Integer, ordinal, character, literal and percent conversions of one
 * int value, with their flags and precisions.
 */
const IntCase intCases[] = {
    {"%d", 0, "0"},
    {"%.0d", 0, "0"},
    {"%d", INT_MIN, "-2147483648"},
    {"%d", INT_MAX, "2147483647"},
    {"%i", -7, "-7"},
    {"%ld", 7, "7"},
    {"%lld", 7, "%ld"},
    {"%06d", -42, "-00042"},
    {"%-05d", 42, "00042"},
    {"%+05d", 5, "+0005"},
    {"%+ d", 5, "+5"},
    {"% d", 5, " 5"},
    {"% d", -5, "-5"},
    {"%5d", -3, "   -3"},
    {"%-5d|", 3, "3    |"},
    {"%=5d|", 7, "  7  |"},
    {"%=-6d|", 7, "  7   |"},
    {"%.4d", -12, "-0012"},
    {"%u", -1, "4294967295"},
    {"%+u", 5, "5"},
    {"% x", 5, "5"},
    {"%x", 255, "ff"},
    {"%X", 255, "FF"},
    {"%x", -1, "ffffffff"},
    {"%#x", 255, "0xff"},
    {"%#X", 255, "0XFF"},
    {"%#x", 0, "0x0"},
    {"%#08x", 255, "0x000000ff"},
    {"%#o", 8, "010"},
    {"%#o", 0, "0"},
    {"%#.3o", 8, "010"},
    {"%#08o", 8, "00000010"},
    {"%o", -1, "37777777777"},
    {"%b", 0, "0"},
    {"%#b", 5, "0b101"},
    {"%b", -1, "11111111111111111111111111111111"},
    {"%r", 0, "0th"},
    {"%r", 1, "1st"},
    {"%r", 2, "2nd"},
    {"%r", 3, "3rd"},
    {"%r", 4, "4th"},
    {"%r", 11, "11th"},
    {"%r", 12, "12th"},
    {"%r", 13, "13th"},
    {"%r", 21, "21st"},
    {"%r", 22, "22nd"},
    {"%r", 23, "23rd"},
    {"%r", 101, "101st"},
    {"%r", 111, "111th"},
    {"%r", 112, "112th"},
    {"%r", -1, "4294967295th"},
    {"%+r", 1, "1st"},
    {"%.5r", 3, "003rd"},
    {"%06r", 1, "0001st"},
    {"%c", 65, "A"},
    {"%c", 0x141, "A"},
    {"%.3c", 65, "AAA"},
    {"%.0c|", 65, "|"},
    {"%2.0c|", 65, "  |"},
    {"%-3c|", 65, "A  |"},
    {"%.3'-", 0, "---"},
    {"%5.3'-|", 0, "  ---|"},
    {"%'x", 0, "x"},
    {"ab%'", 0, "ab%'"},
    {"%%", 0, "%"},
    {"%3%", 0, "  %"},
    {"%-3%|", 0, "%  |"},
    {"%.5%", 0, "%"},
    {"%y", 0, "%y"},
};

TEST(Conversions, IntegerCharAndLiteral)
{
    for (const IntCase &c : intCases) {
	EXPECT_EQ(Fmt(c.format, c.value), c.want)
		<< c.format << " of " << c.value;
    }
}

/*
 * Directives without flags, width or precision take a shorter way than
 * the others; at every change in the number of digits (9 and 10, 99 and
 * 100, ...), at the extremes and with every pair of digits in every
 * place, both ways give snprintf's text, and the same text in the middle
 * of a format.
 */
TEST(Conversions, PlainIntegersAtDigitBoundaries)
{
    std::vector<int> values = {0, INT_MAX, INT_MIN, INT_MIN + 1};
    for (long long p = 1; p <= 1000000000; p *= 10) {
	for (long long v : {p - 1, p, p + 1}) {
	    values.push_back((int) v);
	    values.push_back((int) -v);
	}
    }
    for (int pair = 0; pair < 100; pair++) {
	values.push_back(pair * 1010101); /* Each pair in every place. */
    }
    for (const char *conv : {"d", "i", "u", "o", "x", "X"}) {
	std::string plain = std::string("%") + conv;
	std::string flagged = std::string("%1") + conv;
	for (int v : values) {
	    char want[64];
	    snprintf(want, sizeof want, plain.c_str(), v);
	    EXPECT_EQ(Fmt(plain.c_str(), v), want) << plain << " of " << v;
	    EXPECT_EQ(Fmt(flagged.c_str(), v), want) << flagged << " of " << v;
	    EXPECT_EQ(Fmt(("<" + plain + ">").c_str(), v),
		    std::string("<") + want + ">")
		    << plain << " of " << v;
	}
    }
    EXPECT_EQ(Fmt("%b", 1023), "1111111111");
    EXPECT_EQ(Fmt("%b", 1024), "10000000000");
}

/*
 * Count of a format with several directives equals its output.
 */
TEST(Conversions, ResultCountsEveryCharacter)
{
    Recorded r = Record("%-4d|%=7s|%#x|%r|%.2q%%", 1, "ab", 255, 2, "$x");
    EXPECT_EQ(r.text, "1   |  ab   |0xff|2nd|\\$%");
    EXPECT_EQ(r.result, (int) r.text.size());
}

/*
 * "p" takes a pointer-sized unsigned value and writes it in decimal.
 */
TEST(Conversions, PointerIsFullWidthDecimal)
{
    EXPECT_EQ(Fmt("%p", (uintptr_t) 4096), "4096");
    EXPECT_EQ(Fmt("%p", UINTPTR_MAX), "18446744073709551615");
    EXPECT_EQ(Fmt("%+p", (uintptr_t) 0), "0");
    EXPECT_EQ(Fmt("%08p|%d", (uintptr_t) 12, 3), "00000012|3");
    int x;
    uintptr_t address = (uintptr_t) &x;
    EXPECT_EQ(Fmt("%p", address), std::to_string(address));
}

/*
 * Widths and precisions given through "*", their signs and caps, and
 * digit runs far past the caps.
 */
TEST(Directives, StarWidthPrecisionAndCaps)
{
    EXPECT_EQ(Fmt("%*d|", 5, 42), "   42|");
    EXPECT_EQ(Fmt("%*d|", -5, 42), "42   |");
    EXPECT_EQ(Fmt("%*.*d", 6, 3, 7), "   007");
    EXPECT_EQ(Fmt("%.*s", 2, "abc"), "ab");
    EXPECT_EQ(Fmt("%.*s", -2, "abc"), "ab");
    EXPECT_EQ(Fmt("%=*s|", -8, "abc"), "abc     |");
    EXPECT_EQ(Fmt("%=*s|", 8, "abc"), "  abc   |");
    EXPECT_EQ(Fmt("%*d", INT_MIN, 1), std::string("1").append(989, ' '));
    EXPECT_EQ(Fmt("%.*d", INT_MIN, 1), std::string(959, '0').append("1"));
    EXPECT_EQ(Fmt("%.1000d", 1), std::string(959, '0').append("1"));
    EXPECT_EQ(Fmt("%99999999999999999999d", 1),
	    std::string(989, ' ').append("1"));
    EXPECT_EQ(Fmt("%.99999999999999d", 1), std::string(959, '0').append("1"));
    EXPECT_EQ(Fmt("%0*d", 2000, -1),
	    std::string("-").append(988, '0').append("1"));
    EXPECT_EQ(Fmt("%#0*x", 2000, 1).size(), 992u);
    EXPECT_EQ(Fmt("%.*c", 5000, 'z'), std::string(960, 'z'));
}

TEST(Conversions, Strings)
{
    EXPECT_EQ(Fmt("%s", (char *) nullptr), "(null)");
    EXPECT_EQ(Fmt("%.3s", (char *) nullptr), "(nu");
    EXPECT_EQ(Fmt("%.2s", "abc"), "ab");
    EXPECT_EQ(Fmt("%5.2s", "abc"), "   ab");
    EXPECT_EQ(Fmt("%-5.2s|", "abc"), "ab   |");
    EXPECT_EQ(Fmt("%=8s|", "abc"), "  abc   |");
    EXPECT_EQ(Fmt("%2s", "abcd"), "abcd");
    EXPECT_EQ(Fmt("%s%s", "", "x"), "x");

    /*
     * With a precision the string need not be terminated: nothing past
     * the precision is read (AddressSanitizer checks this block).
     */
    char *unterminated = new char[3]{'x', 'y', 'z'};
    EXPECT_EQ(Fmt("%.3s", unterminated), "xyz");
    delete[] unterminated;
}

/*
 * "%q" of each class of byte, cuts, and the null pointer.
 */
TEST(Quoted, ByteClasses)
{
    const struct {
	const char *in, *want;
    } cases[] = {
	{"plain text; 09 az AZ !#%&'()*+,-./:<=>?@^_`|~",
	    "plain text; 09 az AZ !#%&'()*+,-./:<=>?@^_`|~"},
	{"\"$[]\\", "\\\"\\$\\[\\]\\\\"},
	{"{}", "\\173\\175"},
	{"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
	{"\v\x01\x07\x0e\x1f", "\\013\\001\\007\\016\\037"},
	{"\x7f\xe9\x80\xff", "\\177\\351\\200\\377"},
	{"", ""},
    };
    for (const auto &c : cases) {
	EXPECT_EQ(Fmt("%q", c.in), c.want) << c.in;
    }
    EXPECT_EQ(Fmt("%q", (char *) nullptr), "(NULL)");
    EXPECT_EQ(Fmt("%.2q", "{"), "\\1") << "a cut may fall inside an escape";
    EXPECT_EQ(Fmt("%6.2q|", "$$"), "    \\$|");
    EXPECT_EQ(Fmt("%-6q|", "a\"b"), "a\\\"b  |");
}

/*
 * Every byte from 1 to 255, quoted inside double quotes, reads back in
 * Tcl as the same character.
 */
TEST(Quoted, EveryByteRoundTripsThroughTcl)
{
    Tcl_Interp *interp = Tcl_CreateInterp();
    std::string all;
    for (int c = 1; c < 256; c++) {
	all += (char) c;
    }
    std::string script = Fmt("set x \"%q\"", all.c_str());
    ASSERT_EQ(Tcl_Eval(interp, script.c_str()), TCL_OK)
	    << Tcl_GetStringResult(interp);
    int length = 0;
    unsigned char *bytes = Tcl_GetByteArrayFromObj(Tcl_GetObjResult(interp),
	    &length);
    ASSERT_EQ(length, 255);
    EXPECT_EQ(std::string((char *) bytes, length), all);

    /* One word in a command, whatever it holds. */
    script = Fmt("llength \"%q\"", "a b; [exit] $env {x} \\");
    ASSERT_EQ(Tcl_Eval(interp, script.c_str()), TCL_OK);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "6");
    Tcl_DeleteInterp(interp);
}

/*
 * A quoted text that needs more than 1000 bytes with its zero takes a
 * block of exactly that size, released after all its output; one that
 * fits uses the conversion buffer.
 */
TEST(Quoted, BlockOfItsOwnAbove1000Bytes)
{
    const struct {
	std::string in;
	size_t quoted;
	bool ownBlock;
    } cases[] = {
	{std::string(999, 'a'), 999, false},
	{std::string(995, 'a') + "{", 999, false},
	{"{" + std::string(995, 'a'), 999, false},
	{std::string(996, 'a') + "{", 1000, true},
	{std::string(1000, 'a'), 1000, true},
	{std::string(333, '{'), 1332, true},
	{std::string(2000, '$'), 4000, true},
    };
    for (const auto &c : cases) {
	ClearEvents();
	std::string out = Fmt("%-1002q|", c.in.c_str());
	std::string want;
	for (char ch : c.in) {
	    want += ch == '{' ? "\\173" : ch == '$' ? "\\$" : "a";
	}
	ASSERT_EQ(want.size(), c.quoted);
	want.resize(std::max<size_t>(c.quoted, 990), ' ');
	EXPECT_EQ(out, want + "|") << c.quoted;
	std::vector<Event> allocs = EventsOf(Event::Alloc);
	std::vector<Event> frees = EventsOf(Event::Free);
	if (!c.ownBlock) {
	    EXPECT_TRUE(allocs.empty()) << c.quoted;
	    continue;
	}
	ASSERT_EQ(allocs.size(), 1u) << c.quoted;
	EXPECT_EQ(allocs[0].size, c.quoted + 1);
	ASSERT_EQ(frees.size(), 1u);
	EXPECT_EQ(frees[0].ptr, allocs[0].ptr);

	/* The release comes after the trailing blanks, before the "|". */
	const std::vector<Event> &ev = Events();
	ASSERT_GE(ev.size(), 3u);
	EXPECT_EQ(ev[ev.size() - 2].type, Event::Free);
	EXPECT_EQ(ev.back().text, "|");
    }
    EXPECT_EQ(Fmt("%.4q", std::string(333, '{').c_str()), "\\173");
}

/*
 * "z" writes its string and releases it right after the text, before
 * the trailing fill; a null pointer releases nothing.
 */
TEST(OwnedString, ReleasedAfterItsText)
{
    auto owned = [](const char *s) {
	char *p = Tcl_Alloc((unsigned) strlen(s) + 1);
	strcpy(p, s);
	return p;
    };

    char *p = owned("hello");
    ClearEvents();
    Recorded r = Record("%-8z|", p);
    EXPECT_EQ(r.text, "hello   |");
    const std::vector<Event> &ev = Events();
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0].text, "hello");
    EXPECT_EQ(ev[1].type, Event::Free);
    EXPECT_EQ(ev[1].ptr, p);
    EXPECT_EQ(ev[2].text, "   ");

    for (const char *format : {"%.2z", "%.0z", "%5z"}) {
	p = owned("abc");
	ClearEvents();
	Fmt(format, p);
	std::vector<Event> frees = EventsOf(Event::Free);
	ASSERT_EQ(frees.size(), 1u) << format;
	EXPECT_EQ(frees[0].ptr, p) << format;
    }
    EXPECT_EQ(Fmt("%.2z", owned("abc")), "ab");

    ClearEvents();
    EXPECT_EQ(Fmt("%z", (char *) nullptr), "(null)");
    EXPECT_TRUE(EventsOf(Event::Free).empty());
}

} // namespace

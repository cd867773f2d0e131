// The compaction rule of stored scripts.

#include <gtest/gtest.h>

#include "compact.h"

namespace {

struct CompactCase {
    const char *what, *in, *out;
};

TEST(Compact, LineRules)
{
    const CompactCase cases[] = {
	{"leading blanks and tabs go", "  \t set a 1\n", "set a 1\n"},
	{"empty and blank lines are dropped", "a\n\n  \t\nb\n", "a\nb\n"},
	{"comment with a blank is dropped", "# note\nx\n", "x\n"},
	{"indented comment is dropped", "    #-- rule\nx\n", "x\n"},
	{"lone and doubled # are dropped", "#\n##\n#!/bin/sh\nx\n", "x\n"},
	{"letter after # keeps the line", "#define w 28\n  #toplevel .p\n",
	 "#define w 28\n#toplevel .p\n"},
	{"trailing white space and ;# remarks stay", "set a 1 ;# one  \n",
	 "set a 1 ;# one  \n"},
	{"continuation lines are kept whole", "foo a \\\n    b \\\n\n# c\n",
	 "foo a \\\n    b \\\n\n"},
	{"last line gets its line feed", "a\nb", "a\nb\n"},
	{"a dropped comment takes its continuation along",
	 "# one \\\n  set hidden 1\nset x 2\n", "set x 2\n"},
	{"empty text", "", ""},
    };
    for (const CompactCase &c : cases) {
	EXPECT_EQ(CompactScript(c.in), c.out) << c.what;
    }
}

} // namespace

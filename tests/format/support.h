/*
 * support.h --
 *
 *	Helpers of the format engine's tests: a sink that records every
 *	piece, a shared log of pieces and of the engine's Tcl_Alloc,
 *	Tcl_Realloc and Tcl_Free calls (intercepted at link time), and
 *	shorthand for formatting into a std::string.
 */

#ifndef MARLUME_TESTS_FORMAT_SUPPORT_H
#define MARLUME_TESTS_FORMAT_SUPPORT_H

#include "format.h"

#include <stdint.h>

#include <string>
#include <vector>

/*
 * One event seen by a test: a piece handed to the recording sink, or a
 * call of the interpreter's allocator.
 */
struct Event {
    enum Type { Piece, Alloc, Realloc, Free } type;
    std::string text;		/* Piece: its text. */
    const void *ptr;		/* Alloc, Realloc: the block returned;
				 * Free: the block released; Piece: the
				 * text pointer. */
    uintptr_t oldAddress;	/* Realloc: the address of the block
				 * passed in. */
    unsigned size;		/* Alloc, Realloc: bytes asked for. */
};

/* Events in order since the last ClearEvents(). */
const std::vector<Event> &Events();
void ClearEvents();
std::vector<Event> EventsOf(Event::Type type);

/* What one vxprintf call produced through the recording sink. */
struct Recorded {
    int result;				/* vxprintf's result. */
    std::vector<std::string> pieces;	/* Each sink call's text. */
    std::string text;			/* All pieces joined. */
    bool emptyPiece;			/* A sink call had length <= 0. */
};

/* Runs vxprintf with the recording sink; pieces also go to the log. */
Recorded Record(const char *format, ...);

/* The joined output of vxprintf. */
std::string Fmt(const char *format, ...);

#endif

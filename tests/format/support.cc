/*
 * support.cc --
 *
 *	The recording sink, the event log and the link-time wrappers of
 *	the allocator used by the format engine's tests.  The wrappers are
 *	backed by malloc so that AddressSanitizer watches every block the
 *	engine takes.
 */

#include "support.h"

#include <gtest/gtest.h>

#include <stdarg.h>
#include <stdlib.h>

namespace {

std::vector<Event> events;

struct RecordContext {
    Recorded *out;
};

void
RecordSink(void *context, const char *text, int length)
{
    Recorded *r = static_cast<RecordContext *>(context)->out;
    if (length <= 0) {
	r->emptyPiece = true;
	return;
    }
    std::string piece(text, length);
    r->pieces.push_back(piece);
    r->text += piece;
    events.push_back({Event::Piece, piece, text, 0, 0});
}

}  // namespace

const std::vector<Event> &
Events()
{
    return events;
}

void
ClearEvents()
{
    events.clear();
}

std::vector<Event>
EventsOf(Event::Type type)
{
    std::vector<Event> out;
    for (const Event &e : events) {
	if (e.type == type) {
	    out.push_back(e);
	}
    }
    return out;
}

Recorded
Record(const char *format, ...)
{
    Recorded r{0, {}, "", false};
    RecordContext context{&r};
    va_list ap;
    va_start(ap, format);
    r.result = vxprintf(RecordSink, &context, format, ap);
    va_end(ap);
    return r;
}

std::string
Fmt(const char *format, ...)
{
    Recorded r{0, {}, "", false};
    RecordContext context{&r};
    va_list ap;
    va_start(ap, format);
    vxprintf(RecordSink, &context, format, ap);
    va_end(ap);
    EXPECT_FALSE(r.emptyPiece) << "sink called with length 0 for " << format;
    return r.text;
}

/*
 * Link-time wrappers (-Wl,--wrap=Tcl_Alloc and so on): every call of the
 * engine and of the tests themselves lands here; Tcl's own internal
 * allocations do not.
 */
extern "C" {

char *
__wrap_Tcl_Alloc(unsigned int size)
{
    void *p = malloc(size ? size : 1);
    events.push_back({Event::Alloc, "", p, 0, size});
    return static_cast<char *>(p);
}

char *
__wrap_Tcl_Realloc(char *ptr, unsigned int size)
{
    /*
     * The block passed in is logged by its address, a number taken
     * before realloc: after the call the old pointer may not be used.
     */
    uintptr_t old = reinterpret_cast<uintptr_t>(ptr);
    void *p = realloc(ptr, size ? size : 1);
    events.push_back({Event::Realloc, "", p, old, size});
    return static_cast<char *>(p);
}

void
__wrap_Tcl_Free(char *ptr)
{
    events.push_back({Event::Free, "", ptr, 0, 0});
    free(ptr);
}
}

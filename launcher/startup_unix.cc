/*
 * startup_unix.cc --
 *
 *	The process's set-up on Linux: how glibc keeps freed memory,
 *	standard files that the starter left closed, the environment, the
 *	Compose cache of libX11 (compose.cc).
 */

#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include "launcher.h"

/*
 *----------------------------------------------------------------------
 *
 * Et_ProcessInit --
 *
 *	The first set-up, before the options are read: how glibc keeps
 *	freed memory. Each photo of a map is a 1 MiB block, freed and asked
 *	for again at every switch of region. Blocks up to 2 MiB come from
 *	the heap, which keeps up to 32 MiB free at its top and grows by
 *	16 MiB at a time, so the photos of the next region take up the
 *	storage of the last: handed back to the system and asked for anew,
 *	each page costs a fault, more than half of the writing of a map into
 *	a photo (a switch took 72 ms instead of 20). All threads share one
 *	heap, so that the decoding workers of gif_load keep no freed memory
 *	of their own (it grew by 17 MB over 20 switches).
 *
 * Results:
 *	None; the command line is left as it is.
 *
 * Side effects:
 *	The allocator's settings.
 *
 *----------------------------------------------------------------------
 */

void
Et_ProcessInit(int *, char ***)
{
    mallopt(M_MMAP_THRESHOLD, 2 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TOP_PAD, 16 * 1024 * 1024);
    mallopt(M_ARENA_MAX, 1);
}

/*
 *----------------------------------------------------------------------
 *
 * Et_ProcessStart --
 *
 *	The set-up once the options are read: gives each of standard
 *	input, output and error that the starter left closed /dev/null.
 *	Otherwise the next file opened (a map, the display's socket) would
 *	take its number, and what Tcl or the launcher writes to standard
 *	output or error would go into it. Then the Compose cache.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	May open /dev/null up to three times, for the life of the process;
 *	Et_ComposeCacheInit.
 *
 *----------------------------------------------------------------------
 */

void
Et_ProcessStart(void)
{
    for (int fd = 0; fd <= 2; fd++) {
	if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
	    /* open() returns the lowest free number: fd itself. */
	    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
	    if (opened >= 0 && opened != fd) {
		close(opened);
	    }
	}
    }
    Et_ComposeCacheInit();
}

/*
 *----------------------------------------------------------------------
 *
 * Et_SetEnv --
 *
 *	Sets an environment variable of the process, replacing its value.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	The process environment.
 *
 *----------------------------------------------------------------------
 */

void
Et_SetEnv(const char *name, const char *value)
{
    setenv(name, value, 1);
}

/*
 *----------------------------------------------------------------------
 *
 * Et_PlatformInterpInit --
 *
 *	What the platform needs once the store serves the library: nothing
 *	on Linux, whose locales' UTF-8 Tcl has built in, and which builds in
 *	no packages beyond Tk.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

void
Et_PlatformInterpInit(Tcl_Interp *, const char *)
{}

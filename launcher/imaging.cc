/*
 * imaging.cc --
 *
 *	Registers the viewer's native image commands: gif_read
 *	(gifread.cc), gif_load (gifload.cc), gif_write_animation
 *	(gifanim.cc) and photo_draw_text (phototext.cc). Each file's header gives its command's interface.
 */

#include <stdlib.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <tk.h>

#include "imaging.h"

namespace {

/* The commands, by name. */
typedef struct ImageCommand {
    const char *name;
    Tcl_ObjCmdProc *proc;
} ImageCommand;

/* How the C library keeps freed memory (see Et_ImagingInit): blocks up
 * to mmapLimit come from the heap, which keeps up to trimLimit free at
 * its top and grows by topPad at a time; the threads share arenaLimit
 * heaps, one, so that the workers of gif_load do not each keep freed
 * memory of their own. */
const int mmapLimit = 2 * 1024 * 1024;
const int trimLimit = 32 * 1024 * 1024;
const int topPad = 16 * 1024 * 1024;
const int arenaLimit = 1;

const ImageCommand imageCommands[] = {
    {"gif_read", Et_GifReadObjCmd},
    {"gif_load", Et_GifLoadObjCmd},
    {"gif_write_animation", Et_GifWriteAnimationObjCmd},
    {"photo_draw_text", Et_PhotoDrawTextObjCmd},
};

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * Et_ImagingInit --
 *
 *	Creates the image commands in interp. They use photo images and
 *	fonts, so Tk must be initialised first. The storage of a map's
 *	photo, 1 MiB, is kept in the process when freed, so that the photos
 *	of the next region loaded take it up again: handed back to the
 *	system and asked for anew, each page of it costs a fault, which is
 *	more than half of the writing of a map into a photo (a switch took
 *	72 ms instead of 20).
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	The commands gif_read, gif_load, gif_write_animation and
 *	photo_draw_text; the C library's handling of freed memory (glibc).
 *
 *----------------------------------------------------------------------
 */

extern "C" void
Et_ImagingInit(Tcl_Interp *interp)
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, mmapLimit);
    mallopt(M_TRIM_THRESHOLD, trimLimit);
    mallopt(M_TOP_PAD, topPad);
    mallopt(M_ARENA_MAX, arenaLimit);
#endif
    for (const ImageCommand &c : imageCommands) {
	Tcl_CreateObjCommand(interp, c.name, c.proc, NULL, NULL);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * Et_FindPhoto --
 *
 *	Finds the photo image called name.
 *
 * Results:
 *	Its handle (a Tk_PhotoHandle), or NULL with the message "image
 *	"NAME" doesn't exist or is not a photo image" in the interpreter.
 *
 * Side effects:
 *	The interpreter's result on failure.
 *
 *----------------------------------------------------------------------
 */

extern "C" void *
Et_FindPhoto(Tcl_Interp *interp, Tcl_Obj *name)
{
    const char *text = Tcl_GetString(name);
    Tk_PhotoHandle photo = Tk_FindPhoto(interp, text);
    if (photo == NULL) {
	Tcl_SetObjResult(interp,
		Tcl_ObjPrintf("image \"%s\" doesn't exist"
			      " or is not a photo image",
			text));
    }
    return photo;
}

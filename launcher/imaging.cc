/*
 * imaging.cc --
 *
 *	Registers the viewer's native image commands: gif_read
 *	(gifread.cc), gif_load (gifload.cc), gif_write_animation
 *	(gifanim.cc) and photo_draw_text (phototext.cc). Each file's header
 *	gives its command's interface.
 */

#include <stdlib.h>

#include <tk.h>

#include "imaging.h"

namespace {

/* The commands, by name. */
typedef struct ImageCommand {
    const char *name;
    Tcl_ObjCmdProc *proc;
} ImageCommand;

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
 *	fonts, so Tk must be initialised first.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	The commands gif_read, gif_load, gif_write_animation and
 *	photo_draw_text.
 *
 *----------------------------------------------------------------------
 */

extern "C" void
Et_ImagingInit(Tcl_Interp *interp)
{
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

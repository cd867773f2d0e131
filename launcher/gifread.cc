/*
 * gifread.cc --
 *
 *	The command gif_read, which reads a map GIF into a photo image,
 *	decoding it once and strictly (gifdecode.cc).
 *
 *	    gif_read FILE PHOTO ?-width W? ?-height H? ?-limit BYTES?
 *
 *	FILE must be a regular file once symbolic links are followed, of
 *	at most BYTES bytes (default 2097152, 2 MiB), holding a GIF of W by
 *	H pixels (default 512 by 512) with one frame that fills it. PHOTO
 *	is an existing photo image; on success the map's pixels are put
 *	into it at 0,0 (the photo grows to the map's size when smaller)
 *	and the result is empty. On refusal PHOTO is left as it was, the
 *	error message is what is wrong, written to follow the file's name
 *	("is truncated: its 20480 bytes end inside a block of data", "is a
 *	FIFO, not a regular file", "is 600 by 512 pixels, not 512 by 512")
 *	and errorCode is {MARLUME GIF REFUSED}; a wrong call (no such
 *	photo, a bad option) is an ordinary error. The file is opened
 *	without blocking and read once, whole, before anything is decoded.
 *
 *	Viewer wiring, in the map loader:
 *	    set photo [image create photo]
 *	    if {[catch {gif_read $path $photo} problem]} {
 *		image delete $photo
 *		error [load_error $code "The file $path" $problem]
 *	    }
 */

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <tk.h>

#include "fileio.h"
#include "imaging.h"
#include "nativepath.h"

namespace {

/* The limits a map is read under. */
typedef struct MapLimits {
    int width;
    int height;
    long long bytes;
} MapLimits;

const MapLimits defaultLimits = {512, 512, 2 * 1024 * 1024};

/* The options of gif_read, in the order of its switch. */
const char *const readOptions[] = {"-width", "-height", "-limit", NULL};

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * SizeText --
 *
 *	Writes a byte count for messages: in MiB or KiB when it is a whole
 *	number of them.
 *
 * Results:
 *	The text ("2 MiB", "512 KiB", "1000 bytes").
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static std::string
SizeText(long long bytes)
{
    if (bytes % (1024 * 1024) == 0) {
	return std::to_string(bytes / (1024 * 1024)) + " MiB";
    } else if (bytes % 1024 == 0) {
	return std::to_string(bytes / 1024) + " KiB";
    }
    return std::to_string(bytes) + " bytes";
}

/*
 *----------------------------------------------------------------------
 *
 * TypeProblem --
 *
 *	Tells why a file of the given kind is not read.
 *
 * Results:
 *	The empty string for a regular file, else "is a FIFO, not a
 *	regular file" and the like.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static std::string
TypeProblem(const Et_FileInfo &info)
{
    if (info.kind == ET_FILE_REGULAR) {
	return "";
    }
    if (info.kindName != NULL) {
	return std::string("is ") + info.kindName + ", not a regular file";
    }
    return "is not a regular file";
}

/*
 *----------------------------------------------------------------------
 *
 * ReadMapFile --
 *
 *	Reads the file at path whole, when it is a regular file (links
 *	followed) of at most limit bytes. Nothing but a regular file is
 *	opened, and that without blocking, so that a FIFO or a device
 *	cannot stall the program; the open file is checked again, in case
 *	the path changed between the look and the open.
 *
 * Results:
 *	true with the bytes in *data (a malloc block) and their number in
 *	*size; false with the reason in *problem ("does not exist",
 *	"cannot be read", "is 3000000 bytes, more than the 2 MiB allowed
 *	for a map").
 *
 * Side effects:
 *	None beyond the results.
 *
 *----------------------------------------------------------------------
 */

static bool
ReadMapFile(const char *path, long long limit, unsigned char **data,
	size_t *size, std::string *problem)
{
    Et_FileInfo st;
    if (Et_FileInfoOf(path, &st) != 0) {
	*problem = errno == ENOENT ? "does not exist"
				   : "cannot be read: " + SystemReason(errno);
	return false;
    }
    *problem = TypeProblem(st);
    if (!problem->empty()) {
	return false;
    }
    if (st.size > limit) {
	*problem = "is " + std::to_string(st.size) + " bytes, more than the "
		+ SizeText(limit) + " allowed for a map";
	return false;
    }
    int fd = Et_OpenRead(path);
    if (fd < 0) {
	*problem = errno == EACCES ? "cannot be read"
				   : "cannot be read: " + SystemReason(errno);
	return false;
    }
    if (Et_FileInfoOfOpen(fd, &st) != 0) {
	*problem = "cannot be read: " + SystemReason(errno);
	close(fd);
	return false;
    }
    *problem = TypeProblem(st);
    if (!problem->empty()) {
	close(fd);
	return false;
    }

    /* Room for one byte more than the file had: reading it tells a file
     * grown since the look, which may go on up to one byte past the
     * limit. */
    size_t most = (size_t) limit + 1;
    size_t room = (size_t) st.size + 1;
    room = room > most ? most : room;
    unsigned char *buffer = (unsigned char *) malloc(room);
    size_t used = 0;
    while (buffer != NULL) {
	if (used == room) {
	    if (room == most) {
		break;
	    }
	    room = room > most / 2 ? most : 2 * room;
	    unsigned char *bigger = (unsigned char *) realloc(buffer, room);
	    if (bigger == NULL) {
		free(buffer);
		buffer = NULL;
		break;
	    }
	    buffer = bigger;
	}
	ssize_t n = read(fd, buffer + used, room - used);
	if (n < 0 && errno == EINTR) {
	    continue;
	}
	if (n < 0) {
	    *problem = "cannot be read: " + SystemReason(errno);
	    close(fd);
	    free(buffer);
	    return false;
	}
	if (n == 0) {
	    break;
	}
	used += (size_t) n;
    }
    if (buffer == NULL) {
	close(fd);
	*problem = "cannot be read: out of memory";
	return false;
    }
    close(fd);
    if (used > (size_t) limit) {
	free(buffer);
	*problem = "is more than the " + SizeText(limit) + " allowed for a map";
	return false;
    }
    *data = buffer;
    *size = used;
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * ParseLimits --
 *
 *	Reads the options of gif_read from objv[0..objc-1].
 *
 * Results:
 *	TCL_OK with *limits set, or TCL_ERROR with a message.
 *
 * Side effects:
 *	The interpreter's result on error.
 *
 *----------------------------------------------------------------------
 */

static int
ParseLimits(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
	MapLimits *limits)
{
    *limits = defaultLimits;
    for (int i = 0; i < objc; i += 2) {
	int index;
	if (Tcl_GetIndexFromObj(interp, objv[i], readOptions, "option", 0,
		    &index)
		!= TCL_OK) {
	    return TCL_ERROR;
	}
	if (i + 1 == objc) {
	    Tcl_SetObjResult(interp,
		    Tcl_ObjPrintf("value for \"%s\" missing",
			    Tcl_GetString(objv[i])));
	    return TCL_ERROR;
	}
	Tcl_WideInt value;
	if (Tcl_GetWideIntFromObj(interp, objv[i + 1], &value) != TCL_OK) {
	    return TCL_ERROR;
	}
	Tcl_WideInt most = index == 2 ? (Tcl_WideInt) 1 << 30 : 65535;
	if (value < 1 || value > most) {
	    Tcl_SetObjResult(interp,
		    Tcl_ObjPrintf("%s must be from 1 to %lld, not %lld",
			    readOptions[index], (long long) most,
			    (long long) value));
	    return TCL_ERROR;
	}
	if (index == 0) {
	    limits->width = (int) value;
	} else if (index == 1) {
	    limits->height = (int) value;
	} else {
	    limits->bytes = value;
	}
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * PutImage --
 *
 *	Puts a decoded image into photo at 0, 0. The photo is grown first,
 *	the only step that can fail; the pixels then go in as bands of
 *	rows through one small buffer, which the allocator hands back
 *	from map to map instead of a fresh mapping of the whole image. An
 *	image with a transparent colour goes in whole, with its alpha: Tk
 *	scans the whole photo for partial transparency after every block
 *	that has alpha. Without one, the block has none.
 *
 * Results:
 *	A Tcl result code (TCL_ERROR when out of memory).
 *
 * Side effects:
 *	The photo's pixels; it grows to the image's size when smaller.
 *
 *----------------------------------------------------------------------
 */

static int
PutImage(Tcl_Interp *interp, Tk_PhotoHandle photo, const GifImage *image)
{
    if (Tk_PhotoExpand(interp, photo, image->width, image->height) != TCL_OK) {
	return TCL_ERROR;
    }
    bool alpha = false;
    for (int i = 0; i < 256; i++) {
	alpha = alpha || image->colours[i][3] != 255;
    }
    int band = alpha ? image->height : 16384 / image->width;
    band = band < 1 ? 1 : band > image->height ? image->height : band;
    unsigned char *rgba =
	    (unsigned char *) malloc((size_t) band * image->width * 4);
    if (rgba == NULL) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj("not enough memory", -1));
	return TCL_ERROR;
    }
    Tk_PhotoImageBlock block;
    block.pixelPtr = rgba;
    block.width = image->width;
    block.pitch = image->width * 4;
    block.pixelSize = 4;
    block.offset[0] = 0;
    block.offset[1] = 1;
    block.offset[2] = 2;
    /* An alpha offset outside the pixel: opaque. */
    block.offset[3] = alpha ? 3 : 4;
    int code = TCL_OK;
    for (int y = 0; code == TCL_OK && y < image->height; y += band) {
	block.height = band < image->height - y ? band : image->height - y;
	size_t n = (size_t) block.height * image->width;
	const unsigned char *in = image->indices + (size_t) y * image->width;
	for (size_t i = 0; i < n; i++) {
	    memcpy(rgba + 4 * i, image->colours[in[i]], 4);
	}
	code = Tk_PhotoPutBlock(interp, photo, &block, 0, y, image->width,
		block.height, TK_PHOTO_COMPOSITE_SET);
    }
    free(rgba);
    return code;
}

/*
 *----------------------------------------------------------------------
 *
 * Et_GifReadObjCmd --
 *
 *	The command gif_read (see the file's header).
 *
 * Results:
 *	A Tcl result code; an empty result, or the refusal.
 *
 * Side effects:
 *	The photo's pixels replaced by the map's; the photo grows to the
 *	map's size when it is smaller.
 *
 *----------------------------------------------------------------------
 */

extern "C" int
Et_GifReadObjCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    if (objc < 3 || objc % 2 == 0) {
	Tcl_WrongNumArgs(interp, 1, objv,
		"file photo ?-width pixels? ?-height pixels? ?-limit bytes?");
	return TCL_ERROR;
    }
    MapLimits limits;
    if (ParseLimits(interp, objc - 3, objv + 3, &limits) != TCL_OK) {
	return TCL_ERROR;
    }
    Tk_PhotoHandle photo = (Tk_PhotoHandle) Et_FindPhoto(interp, objv[2]);
    if (photo == NULL) {
	return TCL_ERROR;
    }

    std::string problem;
    unsigned char *data = NULL;
    size_t size = 0;
    GifImage image;
    bool ok = ReadMapFile(Et_NativeFileName(objv[1], false).c_str(),
	    limits.bytes, &data, &size, &problem);
    if (ok) {
	ok = GifDecodeMap(data, size, limits.width, limits.height, &image,
		&problem);
	free(data);
    }
    if (!ok) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(problem.c_str(), -1));
	Tcl_SetErrorCode(interp, "MARLUME", "GIF", "REFUSED", NULL);
	return TCL_ERROR;
    }

    int code = PutImage(interp, photo, &image);
    free(image.indices);
    return code;
}

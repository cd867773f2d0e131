/*
 * imaging.h --
 *
 *	The native image commands of the viewer: the strict decoding of a
 *	map GIF into a photo (gif_read), of a region's maps at once on
 *	worker threads (gif_load), the animated GIF writer
 *	(gif_write_animation) and text drawn into a photo (photo_draw_text);
 *	and the Tk-free parts under them, which the native tests use
 *	directly: the strict decoder, the animation encoder and the writing
 *	of a file through a hidden temporary file and a rename.
 */

#ifndef MARLUME_IMAGING_H
#define MARLUME_IMAGING_H

#include <stddef.h>

#include <string>

#include <tcl.h>

/* A decoded image: width by height colour indices (a block of malloc),
 * rows top to bottom, and the red, green, blue and alpha of each index
 * (0, 0, 0, 0 for the transparent colour; alpha 255 for the others). */
typedef struct GifImage {
    int width;
    int height;
    unsigned char *indices;
    unsigned char colours[256][4];
} GifImage;

/* One frame of an animation: the pixels in the layout of a Tk photo
 * block (pixelSize bytes a pixel, pitch bytes a row, red, green and
 * blue at offset[0..2]). Alpha is not read: frames are opaque. */
typedef struct GifFrame {
    const unsigned char *pixels;
    int pitch;
    int pixelSize;
    int offset[3];
} GifFrame;

/* What the encoder chose. */
typedef struct GifAnimationInfo {
    bool globalPalette;	/* One colour table for all frames. */
    int quantisedFrames;	/* Frames of more than 256 colours. */
} GifAnimationInfo;

/* The limits a map is read under: its size in pixels and the most bytes
 * its file may have. */
typedef struct MapLimits {
    int width;
    int height;
    long long bytes;
} MapLimits;

/* Writes the content of a new file to the open descriptor fd; returns
 * false with the reason in *problem. */
typedef bool(SaveWriter)(int fd, void *context, std::string *problem);

/* gifdecode.cc */
bool GifDecodeMap(const unsigned char *data, size_t size, int width, int height,
	GifImage *image, std::string *problem);

/* gifread.cc: the file read, the options and the photo written as
 * gif_read does them, for gif_load too (the last with tk.h only). */
bool ReadMapFile(const char *path, long long limit, unsigned char **data,
	size_t *size, std::string *problem);
int ParseLimits(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
	MapLimits *limits);
#ifdef _TK
int PutImage(Tcl_Interp *interp, Tk_PhotoHandle photo, const GifImage *image);
#endif

/* gifencode.cc */
bool GifWriteAnimation(int fd, int width, int height, int delayCs,
	const GifFrame *frames, int count, GifAnimationInfo *info,
	std::string *problem);

/* savefile.cc */
bool SaveFileReplacing(const char *path, SaveWriter *writer, void *context,
	std::string *message);
std::string SystemReason(int error);

#ifdef __cplusplus
extern "C" {
#endif

/* imaging.cc: creates the commands of gifread.cc, gifload.cc, gifanim.cc
 * and phototext.cc in interp (once Tk is initialised); finds the photo image
 * a command argument names. */
void Et_ImagingInit(Tcl_Interp *interp);
void *Et_FindPhoto(Tcl_Interp *interp, Tcl_Obj *name);

Tcl_ObjCmdProc Et_GifReadObjCmd;
Tcl_ObjCmdProc Et_GifLoadObjCmd;
Tcl_ObjCmdProc Et_GifWriteAnimationObjCmd;
Tcl_ObjCmdProc Et_PhotoDrawTextObjCmd;

#ifdef __cplusplus
}
#endif

#endif /* MARLUME_IMAGING_H */

/*
 * phototext.cc --
 *
 *	The command photo_draw_text, which draws text into a photo image
 *	with Tk's own fonts, on a filled backing box so that it reads on
 *	any map colour: for the month name, the region's title and the
 *	graticule's labels in exported images.
 *
 *	    photo_draw_text PHOTO X Y TEXT FONT FG BG ?ANCHOR? ?PAD?
 *
 *	The box is the text (lines split at newlines, left-justified) with
 *	PAD pixels (default 2, at most 100) around it on every side, filled
 *	with the colour BG; the text is drawn in FG with the font FONT (any
 *	Tk font description or named font). ANCHOR (n, ne, e, se, s, sw,
 *	w, nw or center; default nw) tells which point of the box lies at
 *	pixel X, Y of the photo. The box is clipped to the photo, which
 *	does not grow. The result is the box as drawn, clipped: {x1 y1 x2
 *	y2}, x2 and y2 exclusive (empty when x1 == x2 or y1 == y2); no
 *	pixel outside it changes. Needs Tk's display: the text is drawn
 *	into an off-screen pixmap and read back, so nothing need be shown.
 *
 *	Viewer wiring, for an exported frame:
 *	    photo_draw_text $photo 4 4 $month TkDefaultFont white black
 */

#include <stdlib.h>

#include <tk.h>
#include <X11/Xutil.h>

#include "imaging.h"

namespace {

/* The resources of one drawing, released together. */
typedef struct TextDrawing {
    Tk_Window tkwin;
    Display *display;
    Tk_Font font;
    XColor *fg;
    XColor *bg;
    Tk_TextLayout layout;
    Pixmap pixmap;
    GC fillGc;
    GC textGc;
    XImage *image;
    unsigned char *rgba;
} TextDrawing;

/* One channel of a TrueColor pixel: its mask's shift and width. */
typedef struct Channel {
    unsigned long mask;
    int shift;
    int bits;
} Channel;

const int defaultPad = 2;
const int maxPad = 100;

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * ReleaseDrawing --
 *
 *	Frees whatever a drawing took.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Fonts, colours, GCs, the pixmap, the image and memory released.
 *
 *----------------------------------------------------------------------
 */

static void
ReleaseDrawing(TextDrawing *t)
{
    free(t->rgba);
    if (t->image != NULL) {
	XDestroyImage(t->image);
    }
    if (t->textGc != NULL) {
	Tk_FreeGC(t->display, t->textGc);
    }
    if (t->fillGc != NULL) {
	Tk_FreeGC(t->display, t->fillGc);
    }
    if (t->pixmap != None) {
	Tk_FreePixmap(t->display, t->pixmap);
    }
    if (t->layout != NULL) {
	Tk_FreeTextLayout(t->layout);
    }
    if (t->bg != NULL) {
	Tk_FreeColor(t->bg);
    }
    if (t->fg != NULL) {
	Tk_FreeColor(t->fg);
    }
    if (t->font != NULL) {
	Tk_FreeFont(t->font);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * MakeChannel --
 *
 *	Describes the channel of a TrueColor visual given by mask.
 *
 * Results:
 *	The channel.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static Channel
MakeChannel(unsigned long mask)
{
    Channel c = {mask, 0, 0};
    while (mask != 0 && (mask & 1) == 0) {
	mask >>= 1;
	c.shift++;
    }
    while (mask & 1) {
	mask >>= 1;
	c.bits++;
    }
    return c;
}

/*
 *----------------------------------------------------------------------
 *
 * ChannelValue --
 *
 *	The 8-bit value of a channel of pixel.
 *
 * Results:
 *	0 to 255.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static inline unsigned char
ChannelValue(const Channel *c, unsigned long pixel)
{
    unsigned long v = (pixel & c->mask) >> c->shift;
    if (c->bits >= 8) {
	return (unsigned char) (v >> (c->bits - 8));
    }
    return c->bits == 0 ? 0
			: (unsigned char) (v * 255 / ((1ul << c->bits) - 1));
}

/*
 *----------------------------------------------------------------------
 *
 * ImageToRgba --
 *
 *	Turns the pixels of an XImage of the window's visual into RGBA
 *	(alpha 255): through the visual's masks for TrueColor and
 *	DirectColor, else through the colormap, one query per new pixel
 *	value.
 *
 * Results:
 *	The pixels (malloc), or NULL when out of memory.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static unsigned char *
ImageToRgba(TextDrawing *t, int width, int height)
{
    unsigned char *rgba = (unsigned char *) malloc((size_t) width * height * 4);
    if (rgba == NULL) {
	return NULL;
    }
    Visual *visual = Tk_Visual(t->tkwin);
    bool masks = visual->c_class == TrueColor || visual->c_class == DirectColor;
    Channel red = MakeChannel(visual->red_mask);
    Channel green = MakeChannel(visual->green_mask);
    Channel blue = MakeChannel(visual->blue_mask);
    XColor last;
    last.pixel = ~0ul;
    bool known = false;
    unsigned char *out = rgba;
    for (int y = 0; y < height; y++) {
	for (int x = 0; x < width; x++) {
	    unsigned long pixel = XGetPixel(t->image, x, y);
	    if (masks) {
		out[0] = ChannelValue(&red, pixel);
		out[1] = ChannelValue(&green, pixel);
		out[2] = ChannelValue(&blue, pixel);
	    } else {
		if (!known || pixel != last.pixel) {
		    last.pixel = pixel;
		    XQueryColors(t->display, Tk_Colormap(t->tkwin), &last, 1);
		    known = true;
		}
		out[0] = (unsigned char) (last.red >> 8);
		out[1] = (unsigned char) (last.green >> 8);
		out[2] = (unsigned char) (last.blue >> 8);
	    }
	    out[3] = 255;
	    out += 4;
	}
    }
    return rgba;
}

/*
 *----------------------------------------------------------------------
 *
 * PlaceBox --
 *
 *	The top left corner of a box of width by height pixels whose
 *	anchor point lies at x, y.
 *
 * Results:
 *	*left and *top.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static void
PlaceBox(Tk_Anchor anchor, int x, int y, int width, int height, int *left,
	int *top)
{
    *left = x;
    *top = y;
    switch (anchor) {
    case TK_ANCHOR_N:
    case TK_ANCHOR_CENTER:
    case TK_ANCHOR_S:
	*left = x - width / 2;
	break;
    case TK_ANCHOR_NE:
    case TK_ANCHOR_E:
    case TK_ANCHOR_SE:
	*left = x - width;
	break;
    default:
	break;
    }
    switch (anchor) {
    case TK_ANCHOR_W:
    case TK_ANCHOR_CENTER:
    case TK_ANCHOR_E:
	*top = y - height / 2;
	break;
    case TK_ANCHOR_SW:
    case TK_ANCHOR_S:
    case TK_ANCHOR_SE:
	*top = y - height;
	break;
    default:
	break;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * Et_PhotoDrawTextObjCmd --
 *
 *	The command photo_draw_text (see the file's header).
 *
 * Results:
 *	A Tcl result code; the box drawn, or the error.
 *
 * Side effects:
 *	The photo's pixels inside the box.
 *
 *----------------------------------------------------------------------
 */

extern "C" int
Et_PhotoDrawTextObjCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    if (objc < 8 || objc > 10) {
	Tcl_WrongNumArgs(interp, 1, objv,
		"photo x y text font fg bg ?anchor? ?pad?");
	return TCL_ERROR;
    }
    Tk_PhotoHandle photo = (Tk_PhotoHandle) Et_FindPhoto(interp, objv[1]);
    if (photo == NULL) {
	return TCL_ERROR;
    }
    int x, y;
    Tk_Anchor anchor = TK_ANCHOR_NW;
    int pad = defaultPad;
    if (Tcl_GetIntFromObj(interp, objv[2], &x) != TCL_OK
	    || Tcl_GetIntFromObj(interp, objv[3], &y) != TCL_OK
	    || (objc > 8
		    && Tk_GetAnchorFromObj(interp, objv[8], &anchor) != TCL_OK)
	    || (objc > 9
		    && Tcl_GetIntFromObj(interp, objv[9], &pad) != TCL_OK)) {
	return TCL_ERROR;
    }
    if (pad < 0 || pad > maxPad) {
	Tcl_SetObjResult(interp,
		Tcl_ObjPrintf("pad must be from 0 to %d pixels, not %d", maxPad,
			pad));
	return TCL_ERROR;
    }

    TextDrawing t = {};
    t.tkwin = Tk_MainWindow(interp);
    if (t.tkwin == NULL) {
	return TCL_ERROR;
    }
    t.display = Tk_Display(t.tkwin);
    t.pixmap = None;
    t.font = Tk_GetFont(interp, t.tkwin, Tcl_GetString(objv[5]));
    if (t.font == NULL
	    || (t.fg = Tk_GetColor(interp, t.tkwin,
			Tk_GetUid(Tcl_GetString(objv[6]))))
		    == NULL
	    || (t.bg = Tk_GetColor(interp, t.tkwin,
			Tk_GetUid(Tcl_GetString(objv[7]))))
		    == NULL) {
	ReleaseDrawing(&t);
	return TCL_ERROR;
    }
    int textWidth, textHeight;
    t.layout = Tk_ComputeTextLayout(t.font, Tcl_GetString(objv[4]), -1, 0,
	    TK_JUSTIFY_LEFT, 0, &textWidth, &textHeight);
    int boxWidth = textWidth + 2 * pad;
    int boxHeight = textHeight + 2 * pad;
    int left, top;
    PlaceBox(anchor, x, y, boxWidth, boxHeight, &left, &top);

    /* Only the part inside the photo is drawn. */
    int photoWidth, photoHeight;
    Tk_PhotoGetSize(photo, &photoWidth, &photoHeight);
    long x1 = left < 0 ? 0 : left;
    long y1 = top < 0 ? 0 : top;
    long x2 = (long) left + boxWidth;
    long y2 = (long) top + boxHeight;
    x2 = x2 > photoWidth ? photoWidth : x2;
    y2 = y2 > photoHeight ? photoHeight : y2;
    if (x2 <= x1 || y2 <= y1) {
	x2 = x1 = x1 > photoWidth ? photoWidth : x1;
	y2 = y1 = y1 > photoHeight ? photoHeight : y1;
    }
    int width = (int) (x2 - x1);
    int height = (int) (y2 - y1);

    int code = TCL_OK;
    if (width > 0 && height > 0) {
	t.pixmap = Tk_GetPixmap(t.display,
		RootWindow(t.display, Tk_ScreenNumber(t.tkwin)), width, height,
		Tk_Depth(t.tkwin));
	XGCValues values;
	values.foreground = t.bg->pixel;
	values.graphics_exposures = False;
	t.fillGc = Tk_GetGC(t.tkwin, GCForeground | GCGraphicsExposures,
		&values);
	values.foreground = t.fg->pixel;
	values.font = Tk_FontId(t.font);
	t.textGc = Tk_GetGC(t.tkwin,
		GCForeground | GCFont | GCGraphicsExposures, &values);
	XFillRectangle(t.display, t.pixmap, t.fillGc, 0, 0, (unsigned) width,
		(unsigned) height);
	Tk_DrawTextLayout(t.display, t.pixmap, t.textGc, t.layout,
		(int) (left + pad - x1), (int) (top + pad - y1), 0, -1);
	t.image = XGetImage(t.display, t.pixmap, 0, 0, (unsigned) width,
		(unsigned) height, AllPlanes, ZPixmap);
	t.rgba = t.image ? ImageToRgba(&t, width, height) : NULL;
	if (t.rgba == NULL) {
	    Tcl_SetObjResult(interp,
		    Tcl_NewStringObj(
			    "cannot read the drawn text back from the display",
			    -1));
	    code = TCL_ERROR;
	} else {
	    Tk_PhotoImageBlock block;
	    block.pixelPtr = t.rgba;
	    block.width = width;
	    block.height = height;
	    block.pitch = width * 4;
	    block.pixelSize = 4;
	    block.offset[0] = 0;
	    block.offset[1] = 1;
	    block.offset[2] = 2;
	    block.offset[3] = 3;
	    code = Tk_PhotoPutBlock(interp, photo, &block, (int) x1, (int) y1,
		    width, height, TK_PHOTO_COMPOSITE_SET);
	}
    }
    ReleaseDrawing(&t);
    if (code == TCL_OK) {
	Tcl_Obj *box[4] = {Tcl_NewLongObj(x1), Tcl_NewLongObj(y1),
	    Tcl_NewLongObj(x2), Tcl_NewLongObj(y2)};
	Tcl_SetObjResult(interp, Tcl_NewListObj(4, box));
    }
    return code;
}

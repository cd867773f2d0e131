/*
 * valuescmd.cc --
 *
 *	The Tcl commands of the value sets (a region's values.nc), created
 *	by Et_ValuesInit. The netCDF library is loaded by the first
 *	values_open, not at start-up. Each interpreter has its own sets.
 *
 *	values_open FILE
 *		Reads FILE and returns a handle for it ("values1", ...).
 *		A file that is not a region's values (see values.cc: a
 *		regular file of at most 32 MiB, netCDF-4, sst 12 x 512 x
 *		512 shorts in hundredths of degC, surface bytes 0 to 2)
 *		raises an error whose message is one line, "FILE: what is
 *		wrong", with errorCode {MARLUME VALUES REFUSED}; nothing
 *		is kept. A set holds 7 MiB until values_close.
 *	values_close HANDLE
 *		Releases the set. Returns "".
 *	values_pixel HANDLE X Y ?MODE? ?HANDLE2?
 *		The twelve values of pixel X, Y (column and row, 0 to 511,
 *		0 0 the top-left), January first, in MODE: temperature
 *		(the default), anomaly (the month less the pixel's
 *		twelve-month mean; only where all twelve months have a
 *		value) or difference (HANDLE less HANDLE2, which this mode
 *		alone takes). Each is a real in degrees with at most two
 *		decimals (as Tcl writes a double: 17.25, -0.5, 20.0), or
 *		the integer 255 for land and low land, or 252 where the
 *		mode has no value.
 *	values_range HANDLE MODE KIND ?HANDLE2?
 *		A colour range {LO HI} in degrees for MODE over the region
 *		and the year. KIND full: -2.1 36.1 for temperature;
 *		symmetric about 0 at the 98th percentile of the magnitudes,
 *		rounded up to a multiple of 0.5, for anomaly and
 *		difference. KIND region: the 1st to 99th percentile of the
 *		values (widened by 0.5 each way when they coincide).
 *	values_render HANDLE PHOTO MONTH MODE PALETTE LO HI ?HANDLE2?
 *		Draws MONTH (1 to 12) of MODE into the 512 x 512 top-left
 *		corner of the photo image PHOTO (made larger when smaller)
 *		through colour table PALETTE, LO at its low end and HI
 *		(greater) at its high end; land, low land and pixels
 *		without a value take the maps' colours for them. Returns
 *		"".
 *	values_palettes
 *		The names of the colour tables: rainbow (the maps' own
 *		scale), viridis, cividis, thermal, diverging.
 *	values_palette NAME ?COUNT?
 *		COUNT colours (2 to 4096; default the table's own number
 *		of entries) of table NAME as #RRGGBB, from the low end to
 *		the high end: colour i is the one values_render gives to
 *		LO + i / (COUNT - 1) * (HI - LO).
 */

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <tk.h>

#include "fileio.h"
#include "nativepath.h"
#include "values.h"

/* The value sets of one interpreter and the library that reads them. */
struct ValuesState {
    NetcdfLibrary *lib = nullptr;	/* Loaded by the first open. */
    std::map<std::string, std::unique_ptr<ValueSet>> sets;
    unsigned long next = 1;		/* Number of the next handle. */
    ~ValuesState() {
	NetcdfUnload(lib);
    }
};

/* The words of MODE and KIND, in the order of their enums. */
static const char *const modeNames[] = {
    "temperature", "anomaly", "difference", NULL};
static const char *const kindNames[] = {"full", "region", NULL};

/*
 *----------------------------------------------------------------------
 *
 * DeleteState --
 *
 *	Releases an interpreter's value sets when it is deleted.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Frees every set and the library's record.
 *
 *----------------------------------------------------------------------
 */

static void
DeleteState(ClientData clientData, Tcl_Interp *)
{
    delete (ValuesState *) clientData;
}

/*
 *----------------------------------------------------------------------
 *
 * GetSet --
 *
 *	Looks up the set of a handle.
 *
 * Results:
 *	The set, or NULL with an error message in the interpreter.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static const ValueSet *
GetSet(Tcl_Interp *interp, ValuesState *state, Tcl_Obj *handle)
{
    auto it = state->sets.find(Tcl_GetString(handle));
    if (it == state->sets.end()) {
	Tcl_SetObjResult(interp,
		Tcl_ObjPrintf("no value set \"%s\"", Tcl_GetString(handle)));
	Tcl_SetErrorCode(interp, "TCL", "LOOKUP", "VALUES",
		Tcl_GetString(handle), NULL);
	return NULL;
    }
    return it->second.get();
}

/*
 *----------------------------------------------------------------------
 *
 * GetModeSets --
 *
 *	Reads MODE and the optional HANDLE2 of a command: difference
 *	needs the second set, the other modes take none.
 *
 * Results:
 *	TCL_OK with the mode in *modePtr and the second set (or NULL) in
 *	*otherPtr; TCL_ERROR with a message.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static int
GetModeSets(Tcl_Interp *interp, ValuesState *state, Tcl_Obj *modeObj,
	Tcl_Obj *otherObj, ValuesMode *modePtr, const ValueSet **otherPtr)
{
    int mode;
    if (Tcl_GetIndexFromObj(interp, modeObj, modeNames, "mode", 0, &mode)
	    != TCL_OK) {
	return TCL_ERROR;
    }
    *otherPtr = NULL;
    if (mode == MODE_DIFFERENCE) {
	if (!otherObj) {
	    Tcl_SetObjResult(interp,
		    Tcl_NewStringObj("mode difference needs a second value set",
			    -1));
	    return TCL_ERROR;
	}
	*otherPtr = GetSet(interp, state, otherObj);
	if (!*otherPtr) {
	    return TCL_ERROR;
	}
    } else if (otherObj) {
	Tcl_SetObjResult(interp,
		Tcl_ObjPrintf("mode %s takes no second value set",
			modeNames[mode]));
	return TCL_ERROR;
    }
    *modePtr = (ValuesMode) mode;
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * GetPalette --
 *
 *	Looks a colour table up by the name in obj.
 *
 * Results:
 *	The table, or NULL with a message listing the names.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static const Palette *
GetPalette(Tcl_Interp *interp, Tcl_Obj *obj)
{
    const Palette *palette = PaletteFind(Tcl_GetString(obj));
    if (!palette) {
	Tcl_Obj *msg = Tcl_ObjPrintf("unknown palette \"%s\": must be",
		Tcl_GetString(obj));
	for (int i = 0; PaletteAt(i); i++) {
	    Tcl_AppendPrintfToObj(msg, "%s %s", i ? "," : "",
		    PaletteAt(i)->name);
	}
	Tcl_SetObjResult(interp, msg);
    }
    return palette;
}

/*
 *----------------------------------------------------------------------
 *
 * GetBoundedInt --
 *
 *	Reads an integer that must lie in lo to hi.
 *
 * Results:
 *	TCL_OK with the value in *valuePtr; TCL_ERROR with a message
 *	that names what the value is.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static int
GetBoundedInt(Tcl_Interp *interp, Tcl_Obj *obj, const char *what, int lo,
	int hi, int *valuePtr)
{
    if (Tcl_GetIntFromObj(interp, obj, valuePtr) != TCL_OK) {
	return TCL_ERROR;
    }
    if (*valuePtr < lo || *valuePtr > hi) {
	Tcl_SetObjResult(interp,
		Tcl_ObjPrintf("%s %d is outside %d to %d", what, *valuePtr, lo,
			hi));
	return TCL_ERROR;
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ValuesOpenCmd --
 *
 *	values_open FILE: reads a region's values into a new set.
 *
 * Results:
 *	TCL_OK with the handle; TCL_ERROR with "FILE: reason".
 *
 * Side effects:
 *	Loads the netCDF library on first use; keeps 7 MiB per set.
 *
 *----------------------------------------------------------------------
 */

static int
ValuesOpenCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    ValuesState *state = (ValuesState *) clientData;
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "file");
	return TCL_ERROR;
    }
    const char *given = Tcl_GetString(objv[1]);
    std::string error;

    /*
     * The library sees an absolute native path only, so that no name is
     * taken for a URL.
     */
    std::string path = Et_NativeFileName(objv[1], true);
    const char *native = path.c_str();
    std::unique_ptr<ValueSet> set;
    if (!Et_IsAbsolute(path)) {
	error = "not a file on disk";
    } else if (!ValuesCheckFile(native, &error)) {
	/* Refused before the library is loaded. */
    } else if (!state->lib && !(state->lib = NetcdfLoad(&error))) {
	/* error says why. */
    } else {
	set.reset(new ValueSet);
	if (!ValuesRead(state->lib, native, set.get(), &error)) {
	    set.reset();
	}
    }
    if (!set) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("%s: %s", given, error.c_str()));
	Tcl_SetErrorCode(interp, "MARLUME", "VALUES", "REFUSED", NULL);
	return TCL_ERROR;
    }
    std::string handle = "values" + std::to_string(state->next++);
    state->sets[handle] = std::move(set);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(handle.c_str(), -1));
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ValuesCloseCmd --
 *
 *	values_close HANDLE: releases a set.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR for an unknown handle.
 *
 * Side effects:
 *	Frees the set.
 *
 *----------------------------------------------------------------------
 */

static int
ValuesCloseCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    ValuesState *state = (ValuesState *) clientData;
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "handle");
	return TCL_ERROR;
    }
    if (!GetSet(interp, state, objv[1])) {
	return TCL_ERROR;
    }
    state->sets.erase(Tcl_GetString(objv[1]));
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ValuesPixelCmd --
 *
 *	values_pixel HANDLE X Y ?MODE? ?HANDLE2?: one pixel's twelve
 *	values.
 *
 * Results:
 *	TCL_OK with the list; TCL_ERROR with a message.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static int
ValuesPixelCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    ValuesState *state = (ValuesState *) clientData;
    if (objc < 4 || objc > 6) {
	Tcl_WrongNumArgs(interp, 1, objv, "handle x y ?mode? ?handle2?");
	return TCL_ERROR;
    }
    const ValueSet *set = GetSet(interp, state, objv[1]);
    int x, y;
    ValuesMode mode = MODE_TEMPERATURE;
    const ValueSet *other = NULL;
    if (!set
	    || GetBoundedInt(interp, objv[2], "x", 0, VALUES_SIZE - 1, &x)
		    != TCL_OK
	    || GetBoundedInt(interp, objv[3], "y", 0, VALUES_SIZE - 1, &y)
		    != TCL_OK) {
	return TCL_ERROR;
    }
    if (objc > 4
	    && GetModeSets(interp, state, objv[4], objc > 5 ? objv[5] : NULL,
		       &mode, &other)
		    != TCL_OK) {
	return TCL_ERROR;
    }
    int32_t values[VALUES_MONTHS];
    ValuesPixel(set, other, mode, x, y, values);
    Tcl_Obj *list = Tcl_NewListObj(0, NULL);
    for (int32_t v : values) {
	Tcl_Obj *item = v == VALUES_LAND || v == VALUES_MISSING
		? Tcl_NewIntObj(v / 100)
		: Tcl_NewDoubleObj(v / 100.0);
	Tcl_ListObjAppendElement(NULL, list, item);
    }
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ValuesRangeCmd --
 *
 *	values_range HANDLE MODE KIND ?HANDLE2?: a colour range.
 *
 * Results:
 *	TCL_OK with {LO HI}; TCL_ERROR with a message.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static int
ValuesRangeCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    ValuesState *state = (ValuesState *) clientData;
    if (objc < 4 || objc > 5) {
	Tcl_WrongNumArgs(interp, 1, objv, "handle mode kind ?handle2?");
	return TCL_ERROR;
    }
    const ValueSet *set = GetSet(interp, state, objv[1]);
    ValuesMode mode;
    const ValueSet *other;
    int kind;
    if (!set
	    || GetModeSets(interp, state, objv[2], objc > 4 ? objv[4] : NULL,
		       &mode, &other)
		    != TCL_OK
	    || Tcl_GetIndexFromObj(interp, objv[3], kindNames, "kind", 0, &kind)
		    != TCL_OK) {
	return TCL_ERROR;
    }
    double lo, hi;
    ValuesRange(set, other, mode, (ValuesRangeKind) kind, &lo, &hi);
    Tcl_Obj *pair[2] = {Tcl_NewDoubleObj(lo), Tcl_NewDoubleObj(hi)};
    Tcl_SetObjResult(interp, Tcl_NewListObj(2, pair));
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ValuesRenderCmd --
 *
 *	values_render HANDLE PHOTO MONTH MODE PALETTE LO HI ?HANDLE2?:
 *	draws a month into a photo image.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with a message.
 *
 * Side effects:
 *	Replaces the photo's top-left 512 x 512 pixels (and redisplays
 *	it); a 1 MiB buffer while drawing.
 *
 *----------------------------------------------------------------------
 */

static int
ValuesRenderCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    ValuesState *state = (ValuesState *) clientData;
    if (objc < 8 || objc > 9) {
	Tcl_WrongNumArgs(interp, 1, objv,
		"handle photo month mode palette lo hi ?handle2?");
	return TCL_ERROR;
    }
    const ValueSet *set = GetSet(interp, state, objv[1]);
    if (!set) {
	return TCL_ERROR;
    }
    Tk_PhotoHandle photo = Tk_FindPhoto(interp, Tcl_GetString(objv[2]));
    if (!photo) {
	Tcl_SetObjResult(interp,
		Tcl_ObjPrintf("no photo image \"%s\"", Tcl_GetString(objv[2])));
	return TCL_ERROR;
    }
    int month;
    ValuesMode mode;
    const ValueSet *other;
    double lo, hi;
    if (GetBoundedInt(interp, objv[3], "month", 1, VALUES_MONTHS, &month)
		    != TCL_OK
	    || GetModeSets(interp, state, objv[4], objc > 8 ? objv[8] : NULL,
		       &mode, &other)
		    != TCL_OK) {
	return TCL_ERROR;
    }
    const Palette *palette = GetPalette(interp, objv[5]);
    if (!palette || Tcl_GetDoubleFromObj(interp, objv[6], &lo) != TCL_OK
	    || Tcl_GetDoubleFromObj(interp, objv[7], &hi) != TCL_OK) {
	return TCL_ERROR;
    }
    if (!(lo < hi) || !isfinite(lo) || !isfinite(hi)) {
	Tcl_SetObjResult(interp,
		Tcl_ObjPrintf("range %s to %s: need finite numbers, the first "
			      "the smaller",
			Tcl_GetString(objv[6]), Tcl_GetString(objv[7])));
	return TCL_ERROR;
    }

    std::vector<unsigned char> rgba(4 * VALUES_PIXELS);
    ValuesRender(set, other, mode, month - 1, palette, lo, hi, rgba.data());
    Tk_PhotoImageBlock block;
    block.pixelPtr = rgba.data();
    block.width = VALUES_SIZE;
    block.height = VALUES_SIZE;
    block.pitch = 4 * VALUES_SIZE;
    block.pixelSize = 4;
    block.offset[0] = 0;
    block.offset[1] = 1;
    block.offset[2] = 2;
    block.offset[3] = 3;
    return Tk_PhotoPutBlock(interp, photo, &block, 0, 0, VALUES_SIZE,
	    VALUES_SIZE, TK_PHOTO_COMPOSITE_SET);
}

/*
 *----------------------------------------------------------------------
 *
 * ValuesPalettesCmd --
 *
 *	values_palettes: the names of the colour tables.
 *
 * Results:
 *	TCL_OK with the list.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static int
ValuesPalettesCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    if (objc != 1) {
	Tcl_WrongNumArgs(interp, 1, objv, NULL);
	return TCL_ERROR;
    }
    Tcl_Obj *list = Tcl_NewListObj(0, NULL);
    for (int i = 0; PaletteAt(i); i++) {
	Tcl_ListObjAppendElement(NULL, list,
		Tcl_NewStringObj(PaletteAt(i)->name, -1));
    }
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ValuesPaletteCmd --
 *
 *	values_palette NAME ?COUNT?: colours sampled evenly along a table.
 *
 * Results:
 *	TCL_OK with the list of #RRGGBB; TCL_ERROR with a message.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static int
ValuesPaletteCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    if (objc < 2 || objc > 3) {
	Tcl_WrongNumArgs(interp, 1, objv, "name ?count?");
	return TCL_ERROR;
    }
    const Palette *palette = GetPalette(interp, objv[1]);
    if (!palette) {
	return TCL_ERROR;
    }
    int count = palette->size;
    if (objc == 3
	    && GetBoundedInt(interp, objv[2], "count", 2, 4096, &count)
		    != TCL_OK) {
	return TCL_ERROR;
    }
    Tcl_Obj *list = Tcl_NewListObj(0, NULL);
    for (int i = 0; i < count; i++) {
	const unsigned char *c = palette->colours[PaletteIndex(palette,
		(double) i / (count - 1))];
	char text[8];
	snprintf(text, sizeof text, "#%02X%02X%02X", c[0], c[1], c[2]);
	Tcl_ListObjAppendElement(NULL, list, Tcl_NewStringObj(text, 7));
    }
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

/* The commands, their procedures, and whether they take the state. */
static const struct {
    const char *name;
    Tcl_ObjCmdProc *proc;
    int usesState;
} commandTable[] = {
    {"values_open", ValuesOpenCmd, 1},
    {"values_close", ValuesCloseCmd, 1},
    {"values_pixel", ValuesPixelCmd, 1},
    {"values_range", ValuesRangeCmd, 1},
    {"values_render", ValuesRenderCmd, 1},
    {"values_palettes", ValuesPalettesCmd, 0},
    {"values_palette", ValuesPaletteCmd, 0},
};

/*
 *----------------------------------------------------------------------
 *
 * Et_ValuesInit --
 *
 *	Creates the values_* commands in interp, with the interpreter's
 *	(empty) table of sets. Cheap: nothing is loaded or read here.
 *
 * Results:
 *	TCL_OK.
 *
 * Side effects:
 *	Creates the commands; the sets are released with the
 *	interpreter.
 *
 *----------------------------------------------------------------------
 */

extern "C" int
Et_ValuesInit(Tcl_Interp *interp)
{
    ValuesState *state = new ValuesState();
    Tcl_SetAssocData(interp, "marlume:values", DeleteState, state);
    for (const auto &c : commandTable) {
	Tcl_CreateObjCommand(interp, c.name, c.proc,
		c.usesState ? (ClientData) state : NULL, NULL);
    }
    return TCL_OK;
}

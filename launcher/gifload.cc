/*
 * gifload.cc --
 *
 *	The command gif_load, which reads and decodes a region's maps at
 *	once, each on a worker thread, with the strict decoder of gif_read
 *	(ReadMapFile, GifDecodeMap), and writes them into photo images on
 *	the interpreter's thread when asked for them, one at a time:
 *
 *	    gif_load start FILES ?-width W? ?-height H? ?-limit BYTES?
 *	    gif_load wait LOAD ?INDEX?
 *	    gif_load finished LOAD
 *	    gif_load put LOAD INDEX PHOTO
 *	    gif_load close LOAD
 *
 *	start begins the load of the files in the list FILES, under the
 *	limits of gif_read, and returns its name; the first file is taken
 *	up first. wait returns once every file is decoded or refused: per
 *	file, in order, the empty string or its refusal, worded as gif_read
 *	words it; with INDEX (from 0) once that file is, its refusal or the
 *	empty string. finished returns how many files are decoded or
 *	refused so far, without waiting. put writes file INDEX (from 0) into PHOTO as gif_read
 *	does, waiting for it first, and gives up its pixels; a refused file
 *	raises its refusal with errorCode {MARLUME GIF REFUSED}, and PHOTO
 *	is left as it was. close forgets the load; its workers end first.
 *	A thread that waits takes up files not yet begun itself, so that a
 *	load ends even when no worker could be started.
 *
 *	Photos are only written on the interpreter's thread: Tk's images
 *	are not shared between threads. The workers touch nothing but the
 *	files and the load's own record.
 */

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <tk.h>

#include "imaging.h"
#include "nativepath.h"

namespace {

/* One file of a load. */
typedef struct MapJob {
    std::string path;		/* Its native name. */
    bool begun;			/* Taken up by a thread. */
    bool done;			/* Decoded or refused. */
    bool ok;			/* Decoded: image holds it. */
    bool put;			/* Written into a photo (pixels freed). */
    GifImage image;		/* Its size and colours. */
    unsigned char *rgba;	/* Its pixels, as photo_put_block takes
				 * them (a malloc block). */
    std::string problem;	/* Why it was refused. */
} MapJob;

/* A load: its files, its workers and the lock over both. */
typedef struct MapLoad {
    MapLimits limits;
    std::vector<MapJob> jobs;
    std::vector<std::thread> workers;
    std::mutex lock;
    std::condition_variable changed;	/* A job was done. */
    bool closing;			/* No more jobs to be begun. */
} MapLoad;

/* The loads of an interpreter, by number (the name is "gifload" and the
 * number); the interpreter's associated data. */
typedef struct LoadTable {
    Tcl_HashTable loads;
    int counter;
} LoadTable;

const char tableKey[] = "marlume gif_load";

/* The subcommands, in the order of their switch: the name, the least
 * and most words after it and the usage; a start takes an odd number. */
typedef struct LoadCommand {
    const char *name;
    int least;
    int most;
    const char *usage;
} LoadCommand;

const LoadCommand loadCommands[] = {
    {"start", 1, 7, "files ?-width pixels? ?-height pixels? ?-limit bytes?"},
    {"wait", 1, 2, "load ?index?"},
    {"finished", 1, 1, "load"},
    {"put", 3, 3, "load index photo"},
    {"close", 1, 1, "load"},
    {NULL, 0, 0, NULL},
};

/* The most workers a load starts. */
const unsigned maxWorkers = 12;

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * ImageRgba --
 *
 *	The pixels of a decoded image as red, green, blue and alpha, four
 *	bytes a pixel, rows top to bottom: the layout of a photo's own
 *	storage, which Tk then copies whole.
 *
 * Results:
 *	A malloc block, or NULL when out of memory.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static unsigned char *
ImageRgba(const GifImage *image)
{
    size_t n = (size_t) image->width * image->height;
    unsigned char *rgba = (unsigned char *) malloc(n * 4);
    if (rgba != NULL) {
	uint32_t colours[256];
	memcpy(colours, image->colours, sizeof colours);
	uint32_t *out = (uint32_t *) rgba;
	for (size_t i = 0; i < n; i++) {
	    out[i] = colours[image->indices[i]];
	}
    }
    return rgba;
}

/*
 *----------------------------------------------------------------------
 *
 * PutRgba --
 *
 *	Puts the pixels of a load's file into photo at 0, 0, in one block:
 *	the photo is grown first, the only step that can fail. With the
 *	alpha inside the pixel Tk copies the block whole into its own
 *	storage.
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
PutRgba(Tcl_Interp *interp, Tk_PhotoHandle photo, const MapJob *job)
{
    const GifImage *image = &job->image;
    if (Tk_PhotoExpand(interp, photo, image->width, image->height) != TCL_OK) {
	return TCL_ERROR;
    }
    Tk_PhotoImageBlock block;
    block.pixelPtr = job->rgba;
    block.width = image->width;
    block.height = image->height;
    block.pitch = image->width * 4;
    block.pixelSize = 4;
    block.offset[0] = 0;
    block.offset[1] = 1;
    block.offset[2] = 2;
    block.offset[3] = 3;
    return Tk_PhotoPutBlock(interp, photo, &block, 0, 0, image->width,
	    image->height, TK_PHOTO_COMPOSITE_SET);
}

/*
 *----------------------------------------------------------------------
 *
 * RunJob --
 *
 *	Reads and decodes one file of a load, outside the load's lock,
 *	and records the outcome under it.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	The job's image or problem; waiting threads are woken.
 *
 *----------------------------------------------------------------------
 */

static void
RunJob(MapLoad *load, MapJob *job)
{
    std::string problem;
    unsigned char *data = NULL;
    size_t size = 0;
    GifImage image;
    bool ok = ReadMapFile(job->path.c_str(), load->limits.bytes, &data, &size,
	    &problem);
    if (ok) {
	ok = GifDecodeMap(data, size, load->limits.width, load->limits.height,
		&image, &problem);
	free(data);
    }
    unsigned char *rgba = NULL;
    if (ok) {
	rgba = ImageRgba(&image);
	free(image.indices);
	image.indices = NULL;
	if (rgba == NULL) {
	    ok = false;
	    problem = "cannot be decoded: out of memory";
	}
    }
    std::lock_guard<std::mutex> hold(load->lock);
    job->ok = ok;
    if (ok) {
	job->image = image;
	job->rgba = rgba;
    } else {
	job->problem = problem;
    }
    job->done = true;
    load->changed.notify_all();
}

/*
 *----------------------------------------------------------------------
 *
 * TakeJob --
 *
 *	Takes up the first job of a load not yet begun. The caller holds
 *	the load's lock.
 *
 * Results:
 *	The job, or NULL when every job is begun or the load is closing.
 *
 * Side effects:
 *	The job marked as begun.
 *
 *----------------------------------------------------------------------
 */

static MapJob *
TakeJob(MapLoad *load)
{
    if (load->closing) {
	return NULL;
    }
    for (MapJob &job : load->jobs) {
	if (!job.begun) {
	    job.begun = true;
	    return &job;
	}
    }
    return NULL;
}

/*
 *----------------------------------------------------------------------
 *
 * Work --
 *
 *	The body of a worker thread: runs the jobs of a load not yet begun
 *	until there are none.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	See RunJob.
 *
 *----------------------------------------------------------------------
 */

static void
Work(MapLoad *load)
{
    for (;;) {
	MapJob *job;
	{
	    std::lock_guard<std::mutex> hold(load->lock);
	    job = TakeJob(load);
	}
	if (job == NULL) {
	    return;
	}
	RunJob(load, job);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * AwaitJob --
 *
 *	Waits until job index of a load is done, or every job when index
 *	is -1. Meanwhile the calling thread runs jobs not yet begun itself.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	See RunJob.
 *
 *----------------------------------------------------------------------
 */

static void
AwaitJob(MapLoad *load, int index)
{
    std::unique_lock<std::mutex> hold(load->lock);
    for (;;) {
	bool done = true;
	if (index >= 0) {
	    done = load->jobs[index].done;
	} else {
	    for (const MapJob &job : load->jobs) {
		done = done && job.done;
	    }
	}
	if (done) {
	    return;
	}
	MapJob *job = TakeJob(load);
	if (job != NULL) {
	    hold.unlock();
	    RunJob(load, job);
	    hold.lock();
	} else {
	    load->changed.wait(hold);
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * StartWorkers --
 *
 *	Starts the workers of a load: one per file, at most one per
 *	processor and at most maxWorkers. A worker that cannot be started
 *	leaves its files to the others, or to the threads that wait.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Threads started.
 *
 *----------------------------------------------------------------------
 */

static void
StartWorkers(MapLoad *load)
{
    unsigned n = std::thread::hardware_concurrency();
    n = n < 1 ? 1 : n > maxWorkers ? maxWorkers : n;
    n = n > load->jobs.size() ? (unsigned) load->jobs.size() : n;
    for (unsigned i = 0; i < n; i++) {
	try {
	    load->workers.emplace_back(Work, load);
	} catch (...) {
	    break;
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * FreeLoad --
 *
 *	Ends a load: no job is begun any more, the workers are joined and
 *	the pixels not yet put are freed.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	load freed.
 *
 *----------------------------------------------------------------------
 */

static void
FreeLoad(MapLoad *load)
{
    {
	std::lock_guard<std::mutex> hold(load->lock);
	load->closing = true;
    }
    for (std::thread &worker : load->workers) {
	worker.join();
    }
    for (MapJob &job : load->jobs) {
	if (job.ok && !job.put) {
	    free(job.rgba);
	}
    }
    delete load;
}

/*
 *----------------------------------------------------------------------
 *
 * DeleteTable --
 *
 *	Frees the loads of an interpreter that is deleted.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Every load of the table ended (see FreeLoad); the table freed.
 *
 *----------------------------------------------------------------------
 */

static void
DeleteTable(ClientData clientData, Tcl_Interp *)
{
    LoadTable *table = (LoadTable *) clientData;
    Tcl_HashSearch search;
    for (Tcl_HashEntry *e = Tcl_FirstHashEntry(&table->loads, &search);
	    e != NULL; e = Tcl_NextHashEntry(&search)) {
	FreeLoad((MapLoad *) Tcl_GetHashValue(e));
    }
    Tcl_DeleteHashTable(&table->loads);
    delete table;
}

/*
 *----------------------------------------------------------------------
 *
 * GetTable --
 *
 *	The table of loads of an interpreter, made on first use.
 *
 * Results:
 *	The table.
 *
 * Side effects:
 *	The interpreter's associated data on first use.
 *
 *----------------------------------------------------------------------
 */

static LoadTable *
GetTable(Tcl_Interp *interp)
{
    LoadTable *table = (LoadTable *) Tcl_GetAssocData(interp, tableKey, NULL);
    if (table == NULL) {
	table = new LoadTable;
	Tcl_InitHashTable(&table->loads, TCL_STRING_KEYS);
	table->counter = 0;
	Tcl_SetAssocData(interp, tableKey, DeleteTable, table);
    }
    return table;
}

/*
 *----------------------------------------------------------------------
 *
 * FindLoad --
 *
 *	Finds the load a command argument names.
 *
 * Results:
 *	Its hash entry, or NULL with a message in the interpreter.
 *
 * Side effects:
 *	The interpreter's result on failure.
 *
 *----------------------------------------------------------------------
 */

static Tcl_HashEntry *
FindLoad(Tcl_Interp *interp, Tcl_Obj *name)
{
    Tcl_HashEntry *e =
	    Tcl_FindHashEntry(&GetTable(interp)->loads, Tcl_GetString(name));
    if (e == NULL) {
	Tcl_SetObjResult(interp,
		Tcl_ObjPrintf("no map load \"%s\"", Tcl_GetString(name)));
    }
    return e;
}

/*
 *----------------------------------------------------------------------
 *
 * StartLoad --
 *
 *	gif_load start FILES ?options?: begins a load (see the file's
 *	header).
 *
 * Results:
 *	A Tcl result code; the load's name.
 *
 * Side effects:
 *	Worker threads started; the load in the interpreter's table.
 *
 *----------------------------------------------------------------------
 */

static int
StartLoad(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    MapLimits limits;
    if (ParseLimits(interp, objc - 3, objv + 3, &limits) != TCL_OK) {
	return TCL_ERROR;
    }
    int count;
    Tcl_Obj **files;
    if (Tcl_ListObjGetElements(interp, objv[2], &count, &files) != TCL_OK) {
	return TCL_ERROR;
    }
    MapLoad *load = new MapLoad;
    load->limits = limits;
    load->closing = false;
    load->jobs.resize((size_t) count);
    for (int i = 0; i < count; i++) {
	MapJob &job = load->jobs[(size_t) i];
	job.path = Et_NativeFileName(files[i], false);
	job.begun = job.done = job.ok = job.put = false;
	job.image.indices = NULL;
	job.rgba = NULL;
    }
    StartWorkers(load);

    LoadTable *table = GetTable(interp);
    char name[32];
    snprintf(name, sizeof name, "gifload%d", ++table->counter);
    int isNew;
    Tcl_HashEntry *e = Tcl_CreateHashEntry(&table->loads, name, &isNew);
    Tcl_SetHashValue(e, load);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(name, -1));
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * GetIndex --
 *
 *	Reads the index of a file of a load from a command argument.
 *
 * Results:
 *	A Tcl result code; the index in *index.
 *
 * Side effects:
 *	The interpreter's result on error.
 *
 *----------------------------------------------------------------------
 */

static int
GetIndex(Tcl_Interp *interp, const MapLoad *load, Tcl_Obj *obj, int *index)
{
    if (Tcl_GetIntFromObj(interp, obj, index) != TCL_OK) {
	return TCL_ERROR;
    }
    if (*index < 0 || (size_t) *index >= load->jobs.size()) {
	Tcl_SetObjResult(interp,
		Tcl_ObjPrintf("map %d is not in the load of %d maps", *index,
			(int) load->jobs.size()));
	return TCL_ERROR;
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * WaitLoad --
 *
 *	gif_load wait LOAD ?INDEX?: waits for every file of a load, or for
 *	one.
 *
 * Results:
 *	A Tcl result code; per file its refusal or the empty string, or
 *	that of the one file.
 *
 * Side effects:
 *	Files not yet begun decoded on this thread meanwhile.
 *
 *----------------------------------------------------------------------
 */

static int
WaitLoad(Tcl_Interp *interp, MapLoad *load, int objc, Tcl_Obj *const objv[])
{
    int index = -1;
    if (objc == 4 && GetIndex(interp, load, objv[3], &index) != TCL_OK) {
	return TCL_ERROR;
    }
    AwaitJob(load, index);
    if (index >= 0) {
	const MapJob &job = load->jobs[(size_t) index];
	Tcl_SetObjResult(interp,
		Tcl_NewStringObj(job.ok ? "" : job.problem.c_str(), -1));
	return TCL_OK;
    }
    Tcl_Obj *result = Tcl_NewListObj(0, NULL);
    for (const MapJob &job : load->jobs) {
	Tcl_ListObjAppendElement(NULL, result,
		Tcl_NewStringObj(job.ok ? "" : job.problem.c_str(), -1));
    }
    Tcl_SetObjResult(interp, result);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * FinishedLoad --
 *
 *	gif_load finished LOAD: counts the files of a load decoded or
 *	refused so far.
 *
 * Results:
 *	TCL_OK; the count.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static int
FinishedLoad(Tcl_Interp *interp, MapLoad *load)
{
    int n = 0;
    {
	std::lock_guard<std::mutex> hold(load->lock);
	for (const MapJob &job : load->jobs) {
	    n += job.done ? 1 : 0;
	}
    }
    Tcl_SetObjResult(interp, Tcl_NewIntObj(n));
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * PutLoad --
 *
 *	gif_load put LOAD INDEX PHOTO: writes one decoded file into a
 *	photo.
 *
 * Results:
 *	A Tcl result code; an empty result, or the refusal.
 *
 * Side effects:
 *	The photo's pixels (see PutImage); the file's pixels freed.
 *
 *----------------------------------------------------------------------
 */

static int
PutLoad(Tcl_Interp *interp, MapLoad *load, Tcl_Obj *indexObj, Tcl_Obj *name)
{
    int index;
    if (GetIndex(interp, load, indexObj, &index) != TCL_OK) {
	return TCL_ERROR;
    }
    Tk_PhotoHandle photo = (Tk_PhotoHandle) Et_FindPhoto(interp, name);
    if (photo == NULL) {
	return TCL_ERROR;
    }
    AwaitJob(load, index);
    MapJob &job = load->jobs[(size_t) index];
    if (!job.ok) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(job.problem.c_str(), -1));
	Tcl_SetErrorCode(interp, "MARLUME", "GIF", "REFUSED", NULL);
	return TCL_ERROR;
    }
    if (job.put) {
	Tcl_SetObjResult(interp,
		Tcl_ObjPrintf("map %d has been put already", index));
	return TCL_ERROR;
    }
    int code = PutRgba(interp, photo, &job);
    if (code == TCL_OK) {
	free(job.rgba);
	job.rgba = NULL;
	job.put = true;
    }
    return code;
}

/*
 *----------------------------------------------------------------------
 *
 * Et_GifLoadObjCmd --
 *
 *	The command gif_load (see the file's header).
 *
 * Results:
 *	A Tcl result code and the subcommand's result.
 *
 * Side effects:
 *	Those of the subcommand.
 *
 *----------------------------------------------------------------------
 */

extern "C" int
Et_GifLoadObjCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    int which;
    if (objc < 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "subcommand ?arg ...?");
	return TCL_ERROR;
    }
    if (Tcl_GetIndexFromObjStruct(interp, objv[1], loadCommands,
		sizeof(LoadCommand), "subcommand", 0, &which)
	    != TCL_OK) {
	return TCL_ERROR;
    }
    const LoadCommand *command = &loadCommands[which];
    if (objc - 2 < command->least || objc - 2 > command->most
	    || (which == 0 && objc % 2 == 0)) {
	Tcl_WrongNumArgs(interp, 2, objv, command->usage);
	return TCL_ERROR;
    }
    if (which == 0) {
	return StartLoad(interp, objc, objv);
    }
    Tcl_HashEntry *e = FindLoad(interp, objv[2]);
    if (e == NULL) {
	return TCL_ERROR;
    }
    MapLoad *load = (MapLoad *) Tcl_GetHashValue(e);
    if (which == 1) {
	return WaitLoad(interp, load, objc, objv);
    } else if (which == 2) {
	return FinishedLoad(interp, load);
    } else if (which == 3) {
	return PutLoad(interp, load, objv[3], objv[4]);
    }
    Tcl_DeleteHashEntry(e);
    FreeLoad(load);
    return TCL_OK;
}

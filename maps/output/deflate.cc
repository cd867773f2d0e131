/*
 * deflate.cc --
 *
 *	values.nc's chunks deflated ahead, on the workers.  The netCDF
 *	library is not thread-safe, so the files are made on one thread,
 *	and HDF5 deflates each chunk on it while it writes: most of the
 *	time of the values files.  Each map's job shuffles and deflates its
 *	month's chunk itself (DeflateChunk), the way HDF5's shuffle and
 *	deflate filters do it (bytes of the same rank of every value
 *	together, then zlib's compress2 at the file's level), and while a
 *	region's file is made (DeflateAhead) the deflate filter hands HDF5
 *	those bytes for the chunk whose values it is given.  Any other
 *	data goes through HDF5's own deflate filter, so that the files are
 *	the same byte for byte and every other file reads as before.
 *
 *	The filter is HDF5's table entry for deflate, which is the
 *	library's global state: it is replaced once a process, and the
 *	chunks it looks at are those of the DeflateAhead in scope, on the
 *	thread that makes the files.
 */

#include "output/output.h"

#include <atomic>
#include <cstring>
#include <mutex>

#ifdef MARLUME_DEFLATE_AHEAD
#include <hdf5.h>
#include <zlib.h>
#endif

#ifdef MARLUME_DEFLATE_AHEAD
extern "C" {
/* HDF5's own deflate filter, and the library's registration of a filter:
 * the public H5Zregister refuses to replace the filters it predefines. */
extern const H5Z_class2_t H5Z_DEFLATE[1];
herr_t H5Z_register(const H5Z_class2_t *cls);
}
#endif

namespace maps {

#ifdef MARLUME_DEFLATE_AHEAD

namespace {

/* The chunks of the file being made, or NULL. */
std::atomic<const std::vector<DeflatedChunk> *> current{nullptr};

/*
 *----------------------------------------------------------------------
 *
 * Holds --
 *
 *	Tells whether a shuffled 16-bit chunk holds the values of a chunk
 *	deflated ahead: byte k of value i at offset k n + i.
 *
 * Results:
 *	true when every value matches.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
Holds(const DeflatedChunk &chunk, const unsigned char *shuffled, size_t nbytes)
{
    size_t n = chunk.count;
    if (nbytes != 2 * n) {
	return false;
    }
    for (size_t i = 0; i < n; i++) {
	uint16_t v = static_cast<uint16_t>(chunk.values[i]);
	if (shuffled[i] != static_cast<unsigned char>(v & 0xFF)
		|| shuffled[n + i] != static_cast<unsigned char>(v >> 8)) {
	    return false;
	}
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * DeflateFilter --
 *
 *	The deflate filter in HDF5's table: a chunk holding the values of
 *	one of the chunks of the DeflateAhead in scope gets its bytes;
 *	anything else goes through HDF5's own deflate filter.
 *
 * Results:
 *	The size of the filtered data, the new buffer in *buf; 0 on an
 *	error.
 *
 * Side effects:
 *	Frees the old buffer on success.
 *
 *----------------------------------------------------------------------
 */

size_t
DeflateFilter(unsigned flags, size_t cdNelmts, const unsigned cdValues[],
	size_t nbytes, size_t *bufSize, void **buf)
{
    const std::vector<DeflatedChunk> *chunks = current.load();
    if (!(flags & H5Z_FLAG_REVERSE) && chunks && cdNelmts == 1) {
	const unsigned char *in = static_cast<const unsigned char *>(*buf);
	for (const DeflatedChunk &c : *chunks) {
	    if (static_cast<unsigned>(c.level) != cdValues[0] || c.bytes.empty()
		    || !Holds(c, in, nbytes)) {
		continue;
	    }
	    void *out = H5allocate_memory(c.bytes.size(), false);
	    if (!out) {
		return 0;
	    }
	    std::memcpy(out, c.bytes.data(), c.bytes.size());
	    H5free_memory(*buf);
	    *buf = out;
	    *bufSize = nbytes;
	    return c.bytes.size();
	}
    }
    return H5Z_DEFLATE->filter(flags, cdNelmts, cdValues, nbytes, bufSize, buf);
}

} // namespace

#endif /* MARLUME_DEFLATE_AHEAD */

/*
 *----------------------------------------------------------------------
 *
 * InstallDeflateAhead --
 *
 *	Puts DeflateFilter in the place of HDF5's deflate filter, once a
 *	process.  HDF5 is not thread-safe: call it on the thread that
 *	makes the files, before the jobs that deflate chunks start.
 *
 * Results:
 *	true when the filter is in place; false without HDF5 to build
 *	against, or when HDF5 refused.
 *
 * Side effects:
 *	Changes HDF5's table of filters.
 *
 *----------------------------------------------------------------------
 */

bool
InstallDeflateAhead()
{
#ifdef MARLUME_DEFLATE_AHEAD
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] {
	static const H5Z_class2_t deflate = {H5Z_CLASS_T_VERS,
	    H5Z_FILTER_DEFLATE, 1, 1, "deflate", nullptr, nullptr,
	    DeflateFilter};
	installed = H5open() >= 0 && H5Z_register(&deflate) >= 0;
    });
    return installed;
#else
    return false;
#endif
}

/*
 *----------------------------------------------------------------------
 *
 * DeflateChunk --
 *
 *	Shuffles and deflates `count` packed values as one chunk of
 *	values.nc at deflate level `level`, as HDF5's filters would.
 *	Without the filter in place (InstallDeflateAhead) it keeps
 *	nothing, and the library deflates the chunk itself.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Fills *chunk, pointing at the values (which must stay until the
 *	file is made); uses *scratch and *out.  Throws std::bad_alloc when memory
 *	runs out.
 *
 *----------------------------------------------------------------------
 */

void
DeflateChunk(const int16_t *values, size_t count, int level,
	std::vector<unsigned char> *scratch, std::vector<unsigned char> *out,
	DeflatedChunk *chunk)
{
    chunk->values = values;
    chunk->count = count;
    chunk->level = level;
    chunk->bytes.clear();
#ifdef MARLUME_DEFLATE_AHEAD
    if (!InstallDeflateAhead()) {
	return;
    }
    scratch->resize(2 * count);
    unsigned char *s = scratch->data();
    for (size_t i = 0; i < count; i++) {
	uint16_t v = static_cast<uint16_t>(values[i]);
	s[i] = static_cast<unsigned char>(v & 0xFF);
	s[count + i] = static_cast<unsigned char>(v >> 8);
    }
    uLongf size = compressBound(static_cast<uLong>(2 * count));
    out->resize(size);
    if (compress2(out->data(), &size, s, static_cast<uLong>(2 * count), level)
	    == Z_OK) {
	chunk->bytes.assign(out->begin(), out->begin() + size);
    }
#else
    (void) scratch;
    (void) out;
#endif
}

/*
 *----------------------------------------------------------------------
 *
 * DeflateAhead::DeflateAhead --
 *
 *	Hands the deflate filter the chunks of the file about to be made,
 *	until the object goes.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Sets the filter's chunks.
 *
 *----------------------------------------------------------------------
 */

DeflateAhead::DeflateAhead(const std::vector<DeflatedChunk> *chunks)
{
#ifdef MARLUME_DEFLATE_AHEAD
    current.store(chunks);
#else
    (void) chunks;
#endif
}

/*
 *----------------------------------------------------------------------
 *
 * DeflateAhead::~DeflateAhead --
 *
 *	Takes the chunks away from the filter again.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Clears the filter's chunks.
 *
 *----------------------------------------------------------------------
 */

DeflateAhead::~DeflateAhead()
{
#ifdef MARLUME_DEFLATE_AHEAD
    current.store(nullptr);
#endif
}

} // namespace maps

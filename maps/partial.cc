/*
 * partial.cc --
 *
 *	Partials, the shards of a run: written by WritePartial, recognised
 *	by IsPartial and added up by MergePartials (see partial.h and the
 *	layout in maps/README.md).
 */

#include "partial.h"
#include "signals.h"

#include <netcdf.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace maps {

namespace {

/* The attributes that must agree between the partials of one set. */
const char *const kSameAttributes[] = {
    "regions", "relief", "relief_variable", "variable", "level", "ice",
    "grid",
};

/* The text attributes of the source kept for the documentation. */
const char *const kSourcePrefix = "source_";

/*
 *----------------------------------------------------------------------
 *
 * Check --
 *
 *	Turns a netCDF status into a message naming the file and what was
 *	being done.
 *
 * Results:
 *	true for NC_NOERR; false with the message in *err otherwise.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
Check(int status, const std::string &path, const char *what, std::string *err)
{
    if (status == NC_NOERR) {
	return true;
    }
    *err = path + ": cannot " + what + ": " + nc_strerror(status);
    return false;
}

/*
 *----------------------------------------------------------------------
 *
 * PutText --
 *
 *	Writes a global text attribute.
 *
 * Results:
 *	The netCDF status.
 *
 * Side effects:
 *	Defines the attribute.
 *
 *----------------------------------------------------------------------
 */

int
PutText(int nc, const std::string &name, const std::string &value)
{
    return nc_put_att_text(nc, NC_GLOBAL, name.c_str(), value.size(),
	    value.c_str());
}

/*
 *----------------------------------------------------------------------
 *
 * GetText --
 *
 *	Reads a global text attribute.
 *
 * Results:
 *	The value; empty when there is none.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::string
GetText(int nc, const char *name)
{
    size_t len;
    nc_type type;
    if (nc_inq_att(nc, NC_GLOBAL, name, &type, &len) != NC_NOERR
	    || type != NC_CHAR) {
	return "";
    }
    std::string v(len, '\0');
    if (len && nc_get_att_text(nc, NC_GLOBAL, name, v.data()) != NC_NOERR) {
	return "";
    }
    return v;
}

/*
 *----------------------------------------------------------------------
 *
 * GridText --
 *
 *	Describes a grid exactly, for comparing the partials' grids.
 *
 * Results:
 *	Its size, ends and fineness.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::string
GridText(const SstSource &s)
{
    char text[200];
    std::snprintf(text, sizeof text, "%zu x %zu, %.9g to %.9g, %.9g to %.9g%s",
	    s.lat.value.size(), s.lon.value.size(), s.lat.value.front(),
	    s.lat.value.back(), s.lon.value.front(), s.lon.value.back(),
	    s.fine ? ", finer than a pixel" : "");
    return text;
}

/*
 *----------------------------------------------------------------------
 *
 * RegionText --
 *
 *	Lists region codes.
 *
 * Results:
 *	"na,nae,...".
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::string
RegionText(const std::vector<const Region *> &regions)
{
    std::string t;
    for (const Region *r : regions) {
	t += (t.empty() ? "" : ",") + std::string(r->code);
    }
    return t;
}

/*
 *----------------------------------------------------------------------
 *
 * MonthYear --
 *
 *	Names the month of a step for messages.
 *
 * Results:
 *	"January 1991", or "January" without a year.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::string
MonthYear(const StepTime &t)
{
    std::string s = kMonthNames[t.month];
    return t.year == kNoYear ? s : s + " " + std::to_string(t.year);
}

/* An open partial being written: its file and variables. */
struct PartialOut {
    std::string path;
    int nc = -1;
    int sum = -1, weight = -1;
    size_t units = 0;		/* regions, or 1 for a coarse grid */
    size_t length = 0;		/* pixels, or cells of a coarse grid */
};

/*
 *----------------------------------------------------------------------
 *
 * DefinePartial --
 *
 *	Defines a partial's dimensions, variables and attributes and
 *	writes what is known before the values are read: the options and
 *	sources that made it, the source's description, its axes and
 *	steps.
 *
 * Results:
 *	true; false with a message naming the file in *err.
 *
 * Side effects:
 *	Writes to the file; sets out's variables.
 *
 *----------------------------------------------------------------------
 */

bool
DefinePartial(const Options &opts, const std::vector<std::string> &words,
	const SstSource &s, PartialOut *out, std::string *err)
{
    int nc = out->nc;
    const std::string &p = out->path;
    size_t nlat = s.lat.value.size(), nlon = s.lon.value.size();
    out->units = s.fine ? opts.regions.size() : 1;
    out->length = s.fine ? kMapPixels : nlat * nlon;
    int dMonth, dUnit, dCell, dLat, dLon, dStep, dWord;
    std::string command;
    for (const std::string &w : words) {
	command += (command.empty() ? "" : " ") + w;
    }
    std::string sources;
    for (const GridVariable &g : s.files) {
	sources += (sources.empty() ? "" : "\n") + g.path;
    }
    std::string warnings;
    for (const std::string &w : s.warnings) {
	warnings += (warnings.empty() ? "" : "\n") + w;
    }
    int format = kPartialFormat;
    int status = nc_def_dim(nc, "month", kMonths, &dMonth);
    auto def = [&](int st) {
	if (status == NC_NOERR) {
	    status = st;
	}
    };
    def(nc_def_dim(nc, "unit", out->units, &dUnit));
    def(nc_def_dim(nc, "cell", out->length, &dCell));
    def(nc_def_dim(nc, "lat", nlat, &dLat));
    def(nc_def_dim(nc, "lon", nlon, &dLon));
    def(nc_def_dim(nc, "step", s.steps.size(), &dStep));
    def(nc_def_dim(nc, "word", (nlat * nlon + 63) / 64, &dWord));
    def(nc_put_att_int(nc, NC_GLOBAL, kPartialMark, NC_INT, 1, &format));
    def(PutText(nc, "command", command));
    def(PutText(nc, "sources", sources));
    def(PutText(nc, "regions", RegionText(opts.regions)));
    def(PutText(nc, "relief", opts.relief));
    def(PutText(nc, "relief_variable", opts.reliefVariable));
    def(PutText(nc, "variable", s.variable));
    def(PutText(nc, "level", s.depthText));
    def(PutText(nc, "ice", s.ice == IceFlags::NoData ? "nodata" : "freeze"));
    def(PutText(nc, "grid", GridText(s)));
    def(PutText(nc, "long_name", s.longName));
    def(PutText(nc, "units", s.units));
    def(PutText(nc, "conversion", s.conversion));
    def(PutText(nc, "time_text", s.timeText));
    def(PutText(nc, "warnings", warnings));
    int flags[2] = {s.fine, s.packed};
    def(nc_put_att_int(nc, NC_GLOBAL, "fine_packed", NC_INT, 2, flags));
    double spacing[2] = {s.lat.spacing, s.lon.spacing};
    def(nc_put_att_double(nc, NC_GLOBAL, "spacing", NC_DOUBLE, 2, spacing));
    for (const Attribute &a : s.global) {
	def(PutText(nc, kSourcePrefix + a.name, a.value));
    }
    int vLat, vLon, vJoined, vKey, vYear, vMonth, vFile, vIndex, vEver;
    def(nc_def_var(nc, "lat", NC_DOUBLE, 1, &dLat, &vLat));
    def(nc_def_var(nc, "lon", NC_DOUBLE, 1, &dLon, &vLon));
    def(nc_def_var(nc, "lon_joined", NC_BYTE, 1, &dLon, &vJoined));
    def(nc_def_var(nc, "step_time", NC_DOUBLE, 1, &dStep, &vKey));
    def(nc_def_var(nc, "step_year", NC_INT, 1, &dStep, &vYear));
    def(nc_def_var(nc, "step_month", NC_INT, 1, &dStep, &vMonth));
    def(nc_def_var(nc, "step_file", NC_INT, 1, &dStep, &vFile));
    def(nc_def_var(nc, "step_index", NC_INT64, 1, &dStep, &vIndex));
    def(nc_def_var(nc, "ever_valid", NC_UINT64, 1, &dWord, &vEver));
    def(nc_def_var_deflate(nc, vEver, 1, 1, 1));
    int dims[3] = {dMonth, dUnit, dCell};
    size_t chunk[3] = {1, 1, out->length};
    def(nc_def_var(nc, "sum", NC_INT64, 3, dims, &out->sum));
    def(nc_def_var(nc, "weight", NC_INT64, 3, dims, &out->weight));
    for (int v : {out->sum, out->weight}) {
	def(nc_def_var_chunking(nc, v, NC_CHUNKED, chunk));
	def(nc_def_var_deflate(nc, v, 1, 1, 1));
    }
    def(nc_enddef(nc));
    if (!Check(status, p, "define the partial", err)) {
	return false;
    }
    std::vector<signed char> joined(s.lon.joined.begin(), s.lon.joined.end());
    std::vector<double> key;
    std::vector<int> year, month, file;
    std::vector<long long> index;
    for (const Step &st : s.steps) {
	key.push_back(st.time.key);
	year.push_back(st.time.year);
	month.push_back(st.time.month);
	file.push_back(st.file);
	index.push_back(static_cast<long long>(st.index));
    }
    def(nc_put_var_double(nc, vLat, s.lat.value.data()));
    def(nc_put_var_double(nc, vLon, s.lon.value.data()));
    def(nc_put_var_schar(nc, vJoined, joined.data()));
    if (!s.steps.empty()) {
	def(nc_put_var_double(nc, vKey, key.data()));
	def(nc_put_var_int(nc, vYear, year.data()));
	def(nc_put_var_int(nc, vMonth, month.data()));
	def(nc_put_var_int(nc, vFile, file.data()));
	def(nc_put_var_longlong(nc, vIndex, index.data()));
    }
    return Check(status, p, "write the partial", err);
}

/*
 *----------------------------------------------------------------------
 *
 * FinishPartial --
 *
 *	Writes what the pass found once it is over: which cells ever had a
 *	value and the counts of values, implausible ones and ice flags.
 *
 * Results:
 *	true; false with a message naming the file in *err.
 *
 * Side effects:
 *	Writes to the file.
 *
 *----------------------------------------------------------------------
 */

bool
FinishPartial(const PartialOut &out, const MonthlyFields &fields,
	std::string *err)
{
    int nc = out.nc, v;
    long long counts[3] = {fields.validCells, fields.implausible,
	fields.iceCells};
    int status = nc_redef(nc);
    if (status == NC_NOERR) {
	status = nc_put_att_longlong(nc, NC_GLOBAL, "counts", NC_INT64, 3,
		counts);
    }
    if (status == NC_NOERR) {
	status = nc_enddef(nc);
    }
    if (status == NC_NOERR) {
	status = nc_inq_varid(nc, "ever_valid", &v);
    }
    std::vector<unsigned long long> words(fields.everValid.begin(),
	    fields.everValid.end());
    if (status == NC_NOERR && !words.empty()) {
	status = nc_put_var_ulonglong(nc, v, words.data());
    }
    return Check(status, out.path, "write the partial", err);
}

/* A partial opened for a merge: its file and what it says. */
struct PartialIn {
    std::string path;
    int nc = -1;
    std::vector<std::string> sources;
    std::vector<Step> steps;	/* file: index into sources */

    PartialIn() = default;
    PartialIn(const PartialIn &) = delete;
    PartialIn(PartialIn &&o) noexcept
	    : path(std::move(o.path)), nc(o.nc), sources(std::move(o.sources)),
	      steps(std::move(o.steps)) {
	o.nc = -1;
    }
    ~PartialIn() {
	if (nc >= 0) {
	    nc_close(nc);
	}
    }
};

/*
 *----------------------------------------------------------------------
 *
 * ReadSteps --
 *
 *	Reads a partial's source list and steps.
 *
 * Results:
 *	true; false with a message naming the file in *err.
 *
 * Side effects:
 *	Fills in->sources and in->steps.
 *
 *----------------------------------------------------------------------
 */

bool
ReadSteps(PartialIn *in, std::string *err)
{
    int nc = in->nc, d, vKey, vYear, vMonth, vFile, vIndex;
    std::string list = GetText(nc, "sources");
    size_t at = 0;
    while (at < list.size()) {
	size_t nl = list.find('\n', at);
	nl = nl == std::string::npos ? list.size() : nl;
	in->sources.push_back(list.substr(at, nl - at));
	at = nl + 1;
    }
    size_t n = 0;
    int status = nc_inq_dimid(nc, "step", &d);
    if (status == NC_NOERR) {
	status = nc_inq_dimlen(nc, d, &n);
    }
    std::vector<double> key(n);
    std::vector<int> year(n), month(n), file(n);
    std::vector<long long> index(n);
    for (auto [name, var] : {std::pair{"step_time", &vKey},
	     {"step_year", &vYear}, {"step_month", &vMonth},
	     {"step_file", &vFile}, {"step_index", &vIndex}}) {
	if (status == NC_NOERR) {
	    status = nc_inq_varid(nc, name, var);
	}
    }
    if (status == NC_NOERR && n > 0) {
	status = nc_get_var_double(nc, vKey, key.data());
	status = status ? status : nc_get_var_int(nc, vYear, year.data());
	status = status ? status : nc_get_var_int(nc, vMonth, month.data());
	status = status ? status : nc_get_var_int(nc, vFile, file.data());
	status = status ? status
			: nc_get_var_longlong(nc, vIndex, index.data());
    }
    if (!Check(status, in->path, "read the partial's steps", err)) {
	return false;
    }
    for (size_t k = 0; k < n; k++) {
	if (month[k] < 0 || month[k] >= kMonths || file[k] < 0
		|| static_cast<size_t>(file[k]) >= in->sources.size()) {
	    *err = in->path + ": step " + std::to_string(k)
		    + " of the partial is damaged";
	    return false;
	}
	Step s;
	s.file = file[k];
	s.index = static_cast<size_t>(index[k]);
	s.time.key = key[k];
	s.time.year = year[k];
	s.time.month = month[k];
	in->steps.push_back(s);
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * CheckAgree --
 *
 *	Refuses partials made of different sets: regions, relief, variable,
 *	level, ice handling or grid differ from the first's; or steps that
 *	overlap those of another partial.
 *
 * Results:
 *	true when they make one set; false with a message naming both
 *	partials and what differs, or the steps, in *err.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
CheckAgree(const std::vector<PartialIn> &in, std::string *err)
{
    for (size_t k = 1; k < in.size(); k++) {
	for (const char *name : kSameAttributes) {
	    std::string a = GetText(in[0].nc, name),
			b = GetText(in[k].nc, name);
	    if (a != b) {
		*err = in[k].path + ": made with " + name + " \"" + b
			+ "\", but " + in[0].path + " with \"" + a
			+ "\"; partials of one set must agree";
		return false;
	    }
	}
    }
    /* Each partial's span of time, then any two that overlap. */
    for (size_t a = 0; a < in.size(); a++) {
	for (size_t b = a + 1; b < in.size(); b++) {
	    const std::vector<Step> &sa = in[a].steps, &sb = in[b].steps;
	    if (sa.empty() || sb.empty()) {
		continue;
	    }
	    const Step *firstA = &sa.front(), *lastA = &sa.back();
	    const Step *firstB = &sb.front(), *lastB = &sb.back();
	    if (firstA->time.key <= lastB->time.key + 1e-6
		    && firstB->time.key <= lastA->time.key + 1e-6) {
		*err = in[b].path + ": its steps, " + MonthYear(firstB->time)
			+ " to " + MonthYear(lastB->time)
			+ ", overlap those of " + in[a].path + ", "
			+ MonthYear(firstA->time) + " to "
			+ MonthYear(lastA->time)
			+ "; overlapping steps are refused";
		return false;
	    }
	}
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * SourceOf --
 *
 *	Rebuilds the source's description from the first partial and the
 *	steps of all: the variable and its units, the grid, the steps in
 *	time order, the months and years, the files named (not opened).
 *
 * Results:
 *	true with the source in *s; false with a message in *err.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
SourceOf(const std::vector<PartialIn> &in, SstSource *s, std::string *err)
{
    int nc = in[0].nc;
    const std::string &p = in[0].path;
    s->variable = GetText(nc, "variable");
    s->longName = GetText(nc, "long_name");
    s->units = GetText(nc, "units");
    s->conversion = GetText(nc, "conversion");
    s->timeText = GetText(nc, "time_text");
    s->depthText = GetText(nc, "level");
    s->ice = GetText(nc, "ice") == "nodata" ? IceFlags::NoData
					    : IceFlags::Freeze;
    int flags[2] = {0, 0};
    double spacing[2] = {0, 0};
    int status = nc_get_att_int(nc, NC_GLOBAL, "fine_packed", flags);
    if (status == NC_NOERR) {
	status = nc_get_att_double(nc, NC_GLOBAL, "spacing", spacing);
    }
    s->fine = flags[0];
    s->packed = flags[1];
    int natts = 0;
    nc_inq_natts(nc, &natts);
    size_t prefix = std::string(kSourcePrefix).size();
    for (int a = 0; a < natts; a++) {
	char name[NC_MAX_NAME + 1];
	if (nc_inq_attname(nc, NC_GLOBAL, a, name) == NC_NOERR
		&& std::string(name).compare(0, prefix, kSourcePrefix) == 0) {
	    s->global.push_back({name + prefix, GetText(nc, name)});
	}
    }
    int d, v;
    size_t nlat = 0, nlon = 0;
    for (auto [dim, len] : {std::pair{"lat", &nlat}, {"lon", &nlon}}) {
	if (status == NC_NOERR) {
	    status = nc_inq_dimid(nc, dim, &d);
	}
	if (status == NC_NOERR) {
	    status = nc_inq_dimlen(nc, d, len);
	}
    }
    s->lat.value.resize(nlat);
    s->lon.value.resize(nlon);
    std::vector<signed char> joined(nlon);
    if (status == NC_NOERR && nlat && nlon) {
	status = nc_inq_varid(nc, "lat", &v);
	status = status ? status
			: nc_get_var_double(nc, v, s->lat.value.data());
	status = status ? status : nc_inq_varid(nc, "lon", &v);
	status = status ? status
			: nc_get_var_double(nc, v, s->lon.value.data());
	status = status ? status : nc_inq_varid(nc, "lon_joined", &v);
	status = status ? status : nc_get_var_schar(nc, v, joined.data());
    }
    if (!Check(status, p, "read the partial's grid", err)) {
	return false;
    }
    s->lat.name = "lat";
    s->lon.name = "lon";
    s->lat.spacing = spacing[0];
    s->lon.spacing = spacing[1];
    s->lon.isLongitude = true;
    s->lon.joined.assign(joined.begin(), joined.end());

    for (const PartialIn &part : in) {
	size_t base = s->files.size();
	for (const std::string &src : part.sources) {
	    GridVariable g;
	    g.path = src;
	    s->files.push_back(std::move(g));
	}
	for (Step st : part.steps) {
	    st.file += static_cast<int>(base);
	    s->steps.push_back(st);
	}
	std::string w = GetText(part.nc, "warnings");
	if (!w.empty()) {
	    s->warnings.push_back(w);
	}
    }
    std::stable_sort(s->steps.begin(), s->steps.end(),
	    [](const Step &a, const Step &b) {
	return a.time.key < b.time.key;
    });
    for (const Step &st : s->steps) {
	s->monthSteps[st.time.month]++;
    }
    if (!s->steps.empty() && s->steps.front().time.year != kNoYear) {
	s->firstYear = s->steps.front().time.year;
	s->lastYear = s->steps.back().time.year;
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * AddTotals --
 *
 *	Adds up the partials' sums of month m and makes the month's
 *	fields from them as a one run makes them (MonthFromTotals).
 *
 * Results:
 *	true; false with a message naming the partial in *err.
 *
 * Side effects:
 *	Sets month m of the set's fields.
 *
 *----------------------------------------------------------------------
 */

bool
AddTotals(const std::vector<PartialIn> &in, int m, WorkerPool *pool,
	MapSet *set, std::string *err)
{
    const SstSource &s = set->source;
    size_t units = s.fine ? set->plans.size() : 1;
    size_t length = s.fine ? kMapPixels
			   : s.lat.value.size() * s.lon.value.size();
    std::vector<PixelTotals> totals(units);
    std::vector<long long> buf(length);
    for (size_t u = 0; u < units; u++) {
	totals[u].sum.assign(length, 0);
	totals[u].weight.assign(length, 0);
	for (const PartialIn &part : in) {
	    for (const char *name : {"sum", "weight"}) {
		int v;
		size_t start[3] = {static_cast<size_t>(m), u, 0};
		size_t count[3] = {1, 1, length};
		int status = nc_inq_varid(part.nc, name, &v);
		if (status == NC_NOERR) {
		    status = nc_get_vara_longlong(part.nc, v, start, count,
			    buf.data());
		}
		if (!Check(status, part.path, "read the partial's sums", err)) {
		    return false;
		}
		std::vector<int64_t> &to = *name == 's' ? totals[u].sum
							: totals[u].weight;
		for (size_t k = 0; k < length; k++) {
		    to[k] += buf[k];
		}
	    }
	}
    }
    std::vector<const PixelTotals *> list;
    for (const PixelTotals &t : totals) {
	list.push_back(&t);
    }
    MonthFromTotals(s, set->plans, m, list, pool, &set->fields);
    return true;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * IsPartial --
 *
 *	Tells whether a file is a partial, by its mark attribute.
 *
 * Results:
 *	true when it is a regular netCDF file carrying kPartialMark.
 *
 * Side effects:
 *	Opens and closes the file.
 *
 *----------------------------------------------------------------------
 */

bool
IsPartial(const std::string &path)
{
    /* Only a regular file is opened: a FIFO would block the open, and
     * the run refuses anything else with its own message. */
    struct stat st;
    int nc;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)
	    || nc_open(LibraryPath(path).c_str(), NC_NOWRITE, &nc)
		    != NC_NOERR) {
	return false;
    }
    bool is = nc_inq_att(nc, NC_GLOBAL, kPartialMark, nullptr, nullptr)
	    == NC_NOERR;
    nc_close(nc);
    return is;
}

/*
 *----------------------------------------------------------------------
 *
 * ResolvePartials --
 *
 *	Tells a merge from a run over sources: when every SOURCE is a
 *	partial, the run is a merge, and takes the regions and the relief
 *	grid the partials were made with.  Partials mixed with sources, a
 *	partial made of partials, and the options that choose what is read
 *	given to a merge are refused.
 *
 * Results:
 *	true with opts->fromPartials, opts->regions, opts->relief and
 *	opts->reliefVariable set for a merge; false with a message in
 *	*err.
 *
 * Side effects:
 *	Opens and closes the sources.
 *
 *----------------------------------------------------------------------
 */

bool
ResolvePartials(Options *opts, std::string *err)
{
    std::vector<std::string> partials, sources;
    for (const std::string &path : opts->sources) {
	(IsPartial(path) ? partials : sources).push_back(path);
    }
    if (partials.empty()) {
	return true;
    }
    if (!sources.empty()) {
	*err = partials[0] + " is a partial and " + sources[0]
		+ " is not; a run takes either sources or the partials made "
		  "of them, not both";
	return false;
    }
    if (!opts->partial.empty()) {
	*err = "--partial " + opts->partial + ": " + partials[0]
		+ " is a partial already; a partial is made of sources";
	return false;
    }
    if (opts->chosen) {
	*err = partials[0]
		+ " is a partial: the variable, years, level, sea ice, "
		  "regions and relief are those it was made with; give "
		  "them to the --partial runs";
	return false;
    }
    int nc;
    if (!Check(nc_open(LibraryPath(partials[0]).c_str(), NC_NOWRITE, &nc),
		partials[0], "open the partial", err)) {
	return false;
    }
    std::string codes = "," + GetText(nc, "regions") + ",";
    opts->relief = GetText(nc, "relief");
    opts->reliefVariable = GetText(nc, "relief_variable");
    nc_close(nc);
    opts->regions.clear();
    for (const Region &r : kRegions) {
	if (codes.find("," + std::string(r.code) + ",") != std::string::npos) {
	    opts->regions.push_back(&r);
	}
    }
    opts->fromPartials = true;
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * WritePartial --
 *
 *	The run of `marlume-maps --partial FILE`: reads the sources as a
 *	run does and writes the month sums of every region into FILE, under
 *	a temporary name beside it (".FILE.partial-PID") that a signal or a
 *	failure removes, renamed into place once complete (the test point
 *	"partial" comes just before the rename).  `words` is the command
 *	line, kept in the partial.
 *
 * Results:
 *	kExitOk, or kExitFailure after printing why.
 *
 * Side effects:
 *	Reads the sources; writes FILE.
 *
 *----------------------------------------------------------------------
 */

int
WritePartial(const Options &opts, const std::vector<std::string> &words)
{
    SignalGuard signals;
    signals.Catch();
    std::string err;
    MapSet set;
    auto fail = [&err]() {
	std::fprintf(stderr, "%s: %s\n", kProgram, err.c_str());
	return kExitFailure;
    };
    if (!OpenSources(opts.sources, opts.source, &set.source, &err)) {
	return fail();
    }
    for (const std::string &w : set.source.warnings) {
	std::fprintf(stderr, "%s: warning: %s\n", kProgram, w.c_str());
    }
    for (const Region *r : opts.regions) {
	set.plans.push_back(PlanRegion(*r, set.source));
    }
    std::filesystem::path target(opts.partial);
    std::string temp = (target.parent_path()
	    / ("." + target.filename().string() + ".partial-"
		    + std::to_string(getpid())))
			       .string();
    PartialOut out;
    out.path = opts.partial;
    SetLockFile(AT_FDCWD, temp.c_str());
    struct Remove {
	const std::string &path;
	int *nc;
	bool keep = false;
	~Remove() {
	    if (*nc >= 0) {
		nc_close(*nc);
	    }
	    if (!keep) {
		unlink(path.c_str());
	    }
	    SetLockFile(-1, nullptr);
	}
    } remove{temp, &out.nc};
    if (!Check(nc_create(LibraryPath(temp).c_str(), NC_NETCDF4 | NC_CLOBBER,
		       &out.nc),
		opts.partial, "create the partial", &err)
	    || !DefinePartial(opts, words, set.source, &out, &err)) {
	return fail();
    }
    TotalsSink sink = [&out](int m, const std::vector<const PixelTotals *> &t,
			      std::string *e) {
	for (size_t u = 0; u < t.size(); u++) {
	    size_t start[3] = {static_cast<size_t>(m), u, 0};
	    size_t count[3] = {1, 1, out.length};
	    std::vector<long long> s(t[u]->sum.begin(), t[u]->sum.end()),
		    w(t[u]->weight.begin(), t[u]->weight.end());
	    int status = nc_put_vara_longlong(out.nc, out.sum, start, count,
		    s.data());
	    if (status == NC_NOERR) {
		status = nc_put_vara_longlong(out.nc, out.weight, start, count,
			w.data());
	    }
	    if (!Check(status, out.path, "write the partial", e)) {
		return false;
	    }
	}
	return true;
    };
    bool progress = !opts.quiet && isatty(STDERR_FILENO);
    WorkerPool pool(opts.jobs);
    if (!AccumulateMonths(set.source, set.plans, &pool, progress, &sink,
		&set.fields, &err)
	    || !FinishPartial(out, set.fields, &err)) {
	return fail();
    }
    int nc = out.nc;
    out.nc = -1;
    if (!Check(nc_close(nc), opts.partial, "write the partial", &err)) {
	return fail();
    }
    TestPoint("partial");
    if (rename(temp.c_str(), opts.partial.c_str()) != 0) {
	err = opts.partial + ": cannot rename the partial into place: "
		+ std::strerror(errno);
	return fail();
    }
    remove.keep = true;
    if (!opts.quiet) {
	std::printf("%s: %s: the sums of %zu steps of %s\n", kProgram,
		opts.partial.c_str(), set.source.steps.size(),
		SourceName(set.source).c_str());
    }
    return kExitOk;
}

/*
 *----------------------------------------------------------------------
 *
 * MergePartials --
 *
 *	Makes the fields of a set from partials (opts.sources): checks
 *	that they agree and that their steps do not overlap, rebuilds the
 *	source's description, plans the regions they were made for
 *	(opts.regions, from ResolvePartials) and adds up their sums, which
 *	cells ever had a value and their counts; the months' fields are
 *	made from the sums on the threads of `pool`.
 *
 * Results:
 *	true with set->source, set->plans and set->fields made; false
 *	with a message naming the partial in *err.
 *
 * Side effects:
 *	Reads the partials.
 *
 *----------------------------------------------------------------------
 */

bool
MergePartials(const Options &opts, WorkerPool *pool, MapSet *set,
	std::string *err)
{
    std::vector<PartialIn> in;
    for (const std::string &path : opts.sources) {
	PartialIn part;
	part.path = path;
	if (!Check(nc_open(LibraryPath(path).c_str(), NC_NOWRITE, &part.nc),
		    path, "open the partial", err)
		|| !ReadSteps(&part, err)) {
	    return false;
	}
	in.push_back(std::move(part));
    }
    if (!CheckAgree(in, err) || !SourceOf(in, &set->source, err)) {
	return false;
    }
    SstSource &s = set->source;
    for (int m = 0; m < kMonths; m++) {
	if (s.monthSteps[m] == 0) {
	    *err = in[0].path + " and the other partials hold no step in "
		    + kMonthNames[m] + "; a map set needs all 12 months";
	    return false;
	}
    }
    for (const Region *r : opts.regions) {
	set->plans.push_back(PlanRegion(*r, s));
    }
    MonthlyFields &f = set->fields;
    size_t nlat = s.lat.value.size(), nlon = s.lon.value.size();
    f.region.assign(set->plans.size(), RegionFields());
    f.lonCount = nlon;
    f.everValid.assign((nlat * nlon + 63) / 64, 0);
    std::vector<unsigned long long> words(f.everValid.size());
    for (const PartialIn &part : in) {
	int v;
	long long counts[3] = {0, 0, 0};
	int status = nc_get_att_longlong(part.nc, NC_GLOBAL, "counts", counts);
	status = status ? status : nc_inq_varid(part.nc, "ever_valid", &v);
	if (status == NC_NOERR && !words.empty()) {
	    status = nc_get_var_ulonglong(part.nc, v, words.data());
	}
	if (!Check(status, part.path, "read the partial", err)) {
	    return false;
	}
	for (size_t w = 0; w < words.size(); w++) {
	    f.everValid[w] |= words[w];
	}
	f.validCells += counts[0];
	f.implausible += counts[1];
	f.iceCells += counts[2];
    }
    for (int m = 0; m < kMonths; m++) {
	if (!AddTotals(in, m, pool, set, err)) {
	    return false;
	}
    }
    return true;
}

} // namespace maps

/*
 * main.cc --
 *
 *	marlume-maps: turns a monthly sea-surface temperature climatology in
 *	netCDF into the viewer's map set, twelve 512 by 512 GIF maps for
 *	each of the nine ocean regions, with the legend image and the
 *	documentation text.  Reads on the main thread (the netCDF library is
 *	not thread-safe), renders and encodes the maps on every core into
 *	new hidden versions of the set's directories, and switches each
 *	directory to its new version only when all of them are complete.
 */

#include "maps.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

namespace maps {

namespace {

constexpr const char *kProgram = "marlume-maps";
constexpr const char *kVersion = MARLUME_VERSION;

/* What the command line asks for. */
struct Options {
    std::vector<std::string> sources;
    SourceOptions source;
    std::string output = ".";
    std::string variable;
    std::string relief;
    std::string reliefVariable;
    std::vector<const Region *> regions;
    std::vector<std::string> notes;
    std::string title, publisher;        /* --title, --publisher */
    bool titleGiven = false, publisherGiven = false;
    int fillReach = 2;
    int jobs = 0;
    bool quiet = false;
};

void
Usage(FILE *to)
{
    std::fprintf(
        to,
        "Usage: %s [options] SOURCE.nc...\n"
        "Makes the marlume map set from a monthly sea-surface temperature\n"
        "climatology in netCDF, or from a monthly or finer series in one or\n"
        "several files averaged into one: DIR/data/<code>/m_<mon><code>.gif\n"
        "for nine regions and twelve months, DIR/doc/legend.gif,\n"
        "DIR/doc/metadata.met and DIR/doc/dataset.txt.\n"
        "\n"
        "  -o, --output DIR         top directory of the set, made if missing\n"
        "                           (default: .)\n"
        "  -v, --variable NAME      temperature variable (default: the one "
        "with\n"
        "                           standard_name sea_surface_temperature, "
        "else\n"
        "                           one named or long-named like SST)\n"
        "  -r, --relief FILE        relief grid for the land mask: land where\n"
        "                           the relief is above 0 (default: land "
        "where\n"
        "                           the source has no value in any month)\n"
        "      --relief-variable NAME  variable of the relief grid\n"
        "      --years FIRST-LAST   average only the steps of these years\n"
        "                           (default: every year of the source)\n"
        "      --level N            level N (from 0) of a depth axis\n"
        "      --depth METRES       the level of a depth axis nearest to\n"
        "                           METRES (default: the level nearest the\n"
        "                           surface)\n"
        "      --regions LIST       comma-separated region codes (default: "
        "all\n"
        "                           of na,nae,sa,ag,io,nep,nwp,sep,swp)\n"
        "      --fill N             fill gaps up to N source cells from data\n"
        "                           (default: 2; 0 turns filling off)\n"
        "      --note TEXT          a paragraph about the data set for the\n"
        "                           documentation; may be repeated\n"
        "      --title TEXT         the data set's title for doc/dataset.txt\n"
        "                           (default: the source's title attribute)\n"
        "      --publisher TEXT     its publisher (default: the source's\n"
        "                           institution or publisher attribute)\n"
        "  -j, --jobs N             worker threads (default: one per core)\n"
        "  -q, --quiet              print nothing but errors\n"
        "  -h, --help               show this help and exit\n"
        "      --version            show the version and exit\n"
        "\n"
        "Exit status: 0 done, 1 the run failed (the output is as it was),\n"
        "2 wrong usage, 3 another run is writing into DIR; 128 + N after\n"
        "signal N (the run ends by the signal once it has cleaned up).\n",
        kProgram);
}

/*
 * ParseCount --
 *	Reads a whole number from lo to hi; false when `text` is not one.
 */
bool
ParseCount(const char *text, int lo, int hi, int *value)
{
    char *end;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno || end == text || *end || v < lo || v > hi) {
        return false;
    }
    *value = static_cast<int>(v);
    return true;
}

/*
 * ParseRegions --
 *	Turns a comma-separated list of region codes into regions, in the
 *	viewer's order; false with a message for an unknown code.
 */
bool
ParseRegions(const std::string &list, std::vector<const Region *> *out,
             std::string *err)
{
    std::vector<bool> wanted(kRegionCount, false);
    size_t at = 0;
    while (at <= list.size()) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos) {
            comma = list.size();
        }
        std::string code = list.substr(at, comma - at);
        at = comma + 1;
        int found = -1;
        for (int r = 0; r < kRegionCount; r++) {
            if (code == kRegions[r].code) {
                found = r;
            }
        }
        if (found < 0) {
            *err = "unknown region code \"" + code
                + "\" (the codes are "
                  "na, nae, sa, ag, io, nep, nwp, sep, swp)";
            return false;
        }
        wanted[found] = true;
    }
    out->clear();
    for (int r = 0; r < kRegionCount; r++) {
        if (wanted[r]) {
            out->push_back(&kRegions[r]);
        }
    }
    return true;
}

/*
 * ParseSourceOption --
 *	Reads --years FIRST-LAST, --level N or --depth METRES into *source;
 *	false with a message when the value is not one.
 */
bool
ParseSourceOption(const char *option, const char *text, SourceOptions *source)
{
    char *end;
    errno = 0;
    bool ok;
    if (std::strcmp(option, "--years") == 0) {
        long first = std::strtol(text, &end, 10);
        ok = !errno && end != text && *end == '-';
        long last = ok ? std::strtol(end + 1, &end, 10) : 0;
        ok = ok && !errno && *end == '\0' && first <= last && first > -4000
            && last < 100000;
        if (ok) {
            source->firstYear = static_cast<int>(first);
            source->lastYear = static_cast<int>(last);
        } else {
            std::fprintf(stderr,
                         "%s: --years wants FIRST-LAST, two years "
                         "with the first not after the last, not \"%s\"\n",
                         kProgram, text);
        }
    } else if (std::strcmp(option, "--level") == 0) {
        int level;
        ok = ParseCount(text, 0, 1000000, &level);
        if (ok) {
            source->level = level;
        } else {
            std::fprintf(stderr,
                         "%s: --level wants a level index from 0, "
                         "not \"%s\"\n",
                         kProgram, text);
        }
    } else {
        double depth = std::strtod(text, &end);
        ok = !errno && end != text && *end == '\0' && std::isfinite(depth)
            && depth >= 0 && depth < 20000;
        if (ok) {
            source->depth = depth;
            source->hasDepth = true;
        } else {
            std::fprintf(stderr,
                         "%s: --depth wants metres from 0 to 20000, "
                         "not \"%s\"\n",
                         kProgram, text);
        }
    }
    return ok;
}

/*
 * ParseOptions --
 *	Fills *opts from the command line.  Returns kExitOk to go on, or
 *	sets *stop and returns the exit status (kExitOk after --help or
 *	--version, kExitUsage after a usage error).
 */
int
ParseOptions(int argc, char **argv, Options *opts, bool *stop)
{
    enum {
        kReliefVar = 256,
        kRegionsOpt,
        kFill,
        kNote,
        kVersionOpt,
        kTitle,
        kPublisher,
        kYears,
        kLevel,
        kDepth
    };
    static const struct option longOptions[] = {
        {"output", required_argument, nullptr, 'o'},
        {"variable", required_argument, nullptr, 'v'},
        {"relief", required_argument, nullptr, 'r'},
        {"relief-variable", required_argument, nullptr, kReliefVar},
        {"regions", required_argument, nullptr, kRegionsOpt},
        {"fill", required_argument, nullptr, kFill},
        {"note", required_argument, nullptr, kNote},
        {"title", required_argument, nullptr, kTitle},
        {"publisher", required_argument, nullptr, kPublisher},
        {"jobs", required_argument, nullptr, 'j'},
        {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersionOpt},
        {"years", required_argument, nullptr, kYears},
        {"level", required_argument, nullptr, kLevel},
        {"depth", required_argument, nullptr, kDepth},
        {nullptr, 0, nullptr, 0},
    };
    *stop = false;
    for (const Region &r : kRegions) {
        opts->regions.push_back(&r);
    }
    int c;
    std::string err;
    while ((c = getopt_long(argc, argv, "o:v:r:j:qh", longOptions, nullptr))
           != -1) {
        switch (c) {
        case 'o': opts->output = optarg; break;
        case 'v': opts->source.variable = optarg; break;
        case kYears:
        case kLevel:
        case kDepth:
            if (!ParseSourceOption(c == kYears       ? "--years"
                                       : c == kLevel ? "--level"
                                                     : "--depth",
                                   optarg, &opts->source)) {
                *stop = true;
                return kExitUsage;
            }
            break;
        case 'r': opts->relief = optarg; break;
        case kReliefVar: opts->reliefVariable = optarg; break;
        case kNote: opts->notes.push_back(optarg); break;
        case kTitle:
            opts->title = optarg;
            opts->titleGiven = true;
            break;
        case kPublisher:
            opts->publisher = optarg;
            opts->publisherGiven = true;
            break;
        case 'q': opts->quiet = true; break;
        case kRegionsOpt:
            if (!ParseRegions(optarg, &opts->regions, &err)) {
                std::fprintf(stderr, "%s: %s\n", kProgram, err.c_str());
                *stop = true;
                return kExitUsage;
            }
            break;
        case kFill:
            if (!ParseCount(optarg, 0, 100, &opts->fillReach)) {
                std::fprintf(stderr,
                             "%s: --fill wants a whole number from 0 "
                             "to 100, not \"%s\"\n",
                             kProgram, optarg);
                *stop = true;
                return kExitUsage;
            }
            break;
        case 'j':
            if (!ParseCount(optarg, 1, 1024, &opts->jobs)) {
                std::fprintf(stderr,
                             "%s: --jobs wants a whole number from 1 "
                             "to 1024, not \"%s\"\n",
                             kProgram, optarg);
                *stop = true;
                return kExitUsage;
            }
            break;
        case 'h':
            Usage(stdout);
            *stop = true;
            return kExitOk;
        case kVersionOpt:
            std::printf("%s %s\n", kProgram, kVersion);
            *stop = true;
            return kExitOk;
        default:
            Usage(stderr);
            *stop = true;
            return kExitUsage;
        }
    }
    if (opts->source.level >= 0 && opts->source.hasDepth) {
        std::fprintf(stderr,
                     "%s: --level and --depth both choose the level "
                     "of the depth axis; give one of them\n",
                     kProgram);
        *stop = true;
        return kExitUsage;
    }
    if (optind >= argc) {
        std::fprintf(stderr, "%s: no source file given\n", kProgram);
        Usage(stderr);
        *stop = true;
        return kExitUsage;
    }
    if (opts->output.empty()) {
        std::fprintf(stderr,
                     "%s: --output wants a directory, not an empty "
                     "name\n",
                     kProgram);
        *stop = true;
        return kExitUsage;
    }
    opts->sources.assign(argv + optind, argv + argc);
    if (opts->jobs == 0) {
        opts->jobs = static_cast<int>(std::thread::hardware_concurrency());
        if (opts->jobs < 1) {
            opts->jobs = 1;
        }
    }
    return kExitOk;
}

/*
 * What the signal handler works on.  Until `deferSignals` is set, while
 * the source is read and nothing is staged, a caught signal ends the run
 * at once, removing the lock file `lockFile` when the run holds one.
 * From then on it only records the number of the first signal in
 * `interrupted`: the workers stop at their next job and the run fails,
 * so that what it staged is removed rather than left behind, and main
 * then ends the process by that signal.
 */
std::atomic<int> interrupted{0};
std::atomic<bool> deferSignals{false};
std::atomic<const char *> lockFile{nullptr};
static_assert(std::atomic<int>::is_always_lock_free
                  && std::atomic<bool>::is_always_lock_free
                  && std::atomic<const char *>::is_always_lock_free,
              "the signal handler's state is used from a signal handler");

void
OnSignal(int sig)
{
    if (!deferSignals) {
        if (const char *lock = lockFile) {
            unlink(lock);
        }
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    int none = 0;
    interrupted.compare_exchange_strong(none, sig);
}

/* The signals a run catches, with their names for messages. */
constexpr struct {
    int number;
    const char *name;
} kCaughtSignals[] = {
    {SIGHUP, "SIGHUP"},
    {SIGINT, "SIGINT"},
    {SIGPIPE, "SIGPIPE"},
    {SIGTERM, "SIGTERM"},
};
constexpr int kCaughtCount = sizeof(kCaughtSignals) / sizeof(kCaughtSignals[0]);

/*
 * The message of a run stopped by a signal.
 */
std::string
InterruptMessage()
{
    int sig = interrupted;
    for (const auto &s : kCaughtSignals) {
        if (s.number == sig) {
            return std::string("interrupted by ") + s.name
                + "; nothing written";
        }
    }
    return "interrupted; nothing written";
}

/*
 * SignalGuard --
 *	Routes the caught signals to OnSignal from Catch on, and back to
 *	their former handling when destroyed.  A signal ignored when the
 *	program started (as nohup ignores SIGHUP) stays ignored.
 */
class SignalGuard {
public:
    SignalGuard() = default;
    SignalGuard(const SignalGuard &) = delete;
    SignalGuard &operator=(const SignalGuard &) = delete;

    void
    Catch()
    {
        for (int k = 0; k < kCaughtCount; k++) {
            struct sigaction act = {};
            act.sa_handler = OnSignal;
            sigemptyset(&act.sa_mask);
            act.sa_flags = SA_RESTART;
            sigaction(kCaughtSignals[k].number, nullptr, &saved_[k]);
            if (saved_[k].sa_handler != SIG_IGN) {
                sigaction(kCaughtSignals[k].number, &act, nullptr);
            }
        }
        caught_ = true;
    }

    ~SignalGuard()
    {
        for (int k = 0; caught_ && k < kCaughtCount; k++) {
            sigaction(kCaughtSignals[k].number, &saved_[k], nullptr);
        }
    }

private:
    struct sigaction saved_[kCaughtCount];
    bool caught_ = false;
};

double
Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now()
                                         - since)
        .count();
}

/*
 * WriteAll --
 *	Writes `text` to `fd` and closes it; false with a message on error.
 */
bool
WriteAll(int fd, const std::string &text, std::string *err)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            *err = std::strerror(errno);
            close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (close(fd) != 0) {
        *err = std::strerror(errno);
        return false;
    }
    return true;
}

/*
 * The shared state of the workers: the job counter, the per-region
 * statistics and progress, and the first error.  Jobs 0 to 12 n - 1
 * are maps (region job / 12, month job % 12); job 12 n is the legend.
 */
struct Work {
    std::vector<RegionPlan> *plans;
    Staging *staging;
    bool quiet;
    int fillReach;                       /* in pixels */
    std::atomic<long> filled{0};
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::mutex lock;
    std::string error;
    std::vector<MapStats> stats;         /* per region, summed */
    std::vector<int> monthsDone;
};

void
Fail(Work *work, const std::string &message)
{
    std::lock_guard<std::mutex> hold(work->lock);
    if (!work->failed.exchange(true)) {
        work->error = message;
    }
}

/*
 * RunJobsOrThrow --
 *	Worker loop: takes jobs until none are left or one has failed,
 *	fills the coastal gaps of each map and renders it, or the legend,
 *	and writes it to its staged file.  Prints a line when the twelfth
 *	map of a region is done.
 */
void
RunJobsOrThrow(Work *work)
{
    int regions = static_cast<int>(work->plans->size());
    int total = regions * kMonths + 1;
    std::vector<uint8_t> pixels;
    for (;;) {
        int job = work->next.fetch_add(1);
        if (job >= total || work->failed) {
            return;
        }
        if (interrupted) {
            Fail(work, InterruptMessage());
            return;
        }
        std::string rel, err;
        int width = kMapSize, height = kMapSize;
        MapStats stats;
        int r = job / kMonths;
        if (job == regions * kMonths) {
            rel = "doc/legend.gif";
            RenderLegend(&width, &height, &pixels);
        } else {
            const char *code = (*work->plans)[r].region->code;
            rel = std::string("data/") + code + "/m_"
                + kMonthCodes[job % kMonths] + code + ".gif";
            RegionPlan &plan = (*work->plans)[r];
            work->filled += FillCoastalGaps(&plan, job % kMonths,
                                            work->fillReach);
            stats = RenderMap(plan, job % kMonths, &pixels);
        }
        int fd = work->staging->Open(rel, &err);
        if (fd < 0) {
            Fail(work, err);
            return;
        }
        if (!WriteGif(fd, width, height, pixels.data(), &err)) {
            Fail(work, work->staging->Path(rel) + ": cannot write GIF: " + err);
            return;
        }
        if (job == 0) {
            TestPoint("maps");
        }
        if (job == regions * kMonths) {
            continue;
        }
        std::lock_guard<std::mutex> hold(work->lock);
        MapStats &sum = work->stats[r];
        sum.sea += stats.sea;
        sum.land += stats.land;
        sum.noData += stats.noData;
        sum.clamped += stats.clamped;
        if (++work->monthsDone[r] == kMonths && !work->quiet) {
            const Region &region = *(*work->plans)[r].region;
            double all = static_cast<double>(sum.sea + sum.land + sum.noData);
            std::printf("  %-4s %-29s 12 maps  land %5.1f%%  no data %5.1f%%"
                        "  clamped %ld\n",
                        region.code, region.name, 100.0 * sum.land / all,
                        100.0 * sum.noData / all, sum.clamped);
            std::fflush(stdout);
        }
    }
}

/* Prints each warning on standard error. */
void
Warn(const std::vector<std::string> &warnings)
{
    for (const std::string &w : warnings) {
        std::fprintf(stderr, "%s: warning: %s\n", kProgram, w.c_str());
    }
}

/*
 * TakeOutput --
 *	Locks the existing output directory `dir` and removes what killed
 *	runs left in it.  Returns kExitOk, or the exit status after printing
 *	why the lock was not taken.
 */
int
TakeOutput(OutputDir *output, const std::string &dir)
{
    std::string err;
    int status = output->Lock(&err);
    if (status != kExitOk) {
        std::fprintf(stderr, "%s: %s\n", kProgram, err.c_str());
        return status;
    }
    lockFile = output->LockPath();
    std::vector<std::string> warnings;
    RemoveLeftovers(dir, &warnings);
    Warn(warnings);
    TestPoint("locked");
    return kExitOk;
}

/*
 * WarnEmptyRegions --
 *	Warns on standard error of each region whose maps are more than 95 %
 *	without data: a source that covers little of it.
 */
void
WarnEmptyRegions(const std::vector<RegionPlan> &plans,
                 const std::vector<MapStats> &stats)
{
    for (size_t n = 0; n < plans.size(); n++) {
        const MapStats &s = stats[n];
        double all = static_cast<double>(s.sea + s.land + s.noData);
        if (all > 0 && s.noData > 0.95 * all) {
            std::fprintf(stderr,
                         "%s: warning: region %s (%s) is %.1f%% "
                         "without data; the source covers little of it\n",
                         kProgram, plans[n].region->code, plans[n].region->name,
                         100.0 * s.noData / all);
        }
    }
}

/*
 * RunJobs --
 *	Runs RunJobsOrThrow on a worker; running out of memory fails the
 *	run with a message instead of ending the process.
 */
void
RunJobs(Work *work)
{
    try {
        RunJobsOrThrow(work);
    } catch (const std::bad_alloc &) {
        Fail(work, "out of memory while making the maps");
    }
}

/*
 * Convert --
 *	The whole run: lock the output, read, check, render, document,
 *	commit.  Returns the exit status; on failure prints the error and
 *	leaves the output as it was.  The lock is taken before reading when
 *	the output directory exists, so that a second run is refused at
 *	once; otherwise the directory is made, and locked, after reading.
 */
int
Convert(const Options &opts)
{
    auto started = std::chrono::steady_clock::now();
    auto fail = [](const std::string &message) {
        std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
        return kExitFailure;
    };
    /* Declared first so that it goes last: the signals stay caught until
     * the staging's and the output's destructors have removed what an
     * aborted run made. */
    SignalGuard signals;
    signals.Catch();
    OutputDir output(opts.output);
    bool exists;
    std::string checkErr;
    if (!output.Check(&exists, &checkErr)) {
        return fail(checkErr);
    }
    if (exists) {
        int status = TakeOutput(&output, opts.output);
        if (status != kExitOk) {
            return status;
        }
    }

    SstGrid grid;
    std::string err;
    if (!OpenSources(opts.sources, opts.source, &grid, &err)) {
        return fail(err);
    }
    Warn(grid.warnings);
    const std::string &source = opts.sources[0];
    if (!opts.quiet) {
        std::printf("%s: %s%s: %s, %zu latitudes x %zu longitudes, %zu steps"
                    " into 12 months, %s\n",
                    kProgram, source.c_str(),
                    opts.sources.size() > 1 ? " ..." : "",
                    grid.variable.c_str(), grid.lat.value.size(),
                    grid.lon.value.size(), grid.steps.size(),
                    grid.conversion.c_str());
    }
    std::vector<RegionPlan> plans(opts.regions.size());
    long covered = 0;
    for (size_t n = 0; n < opts.regions.size(); n++) {
        LocateRegion(*opts.regions[n], grid, &plans[n]);
        covered += plans[n].covered;
    }
    if (covered == 0) {
        char range[160];
        std::snprintf(range, sizeof range,
                      "latitudes %g to %g, longitudes "
                      "%g to %g",
                      grid.lat.value.front(), grid.lat.value.back(),
                      grid.lon.value.front(), grid.lon.value.back());
        return fail(source + ": the grid (" + range + ") covers none of "
                    + (opts.regions.size() == kRegionCount
                           ? "the nine regions"
                           : "the chosen regions"));
    }
    ReliefMask relief;
    if (!opts.relief.empty()
        && !ReadRelief(opts.relief, opts.reliefVariable, &relief, &err)) {
        return fail(err);
    }
    bool progress = !opts.quiet && isatty(STDERR_FILENO);
    if (!BuildMonths(&grid, &plans, opts.jobs, progress, &err)) {
        return fail(err);
    }
    if (!opts.relief.empty()) {
        relief.lowLandCells = MarkLowLand(&relief, grid);
        if (!opts.quiet) {
            std::printf("%s: %s: land mask from %s, %zu latitudes x %zu "
                        "longitudes, %ld cells below sea level cut off from "
                        "the ocean\n",
                        kProgram, opts.relief.c_str(), relief.variable.c_str(),
                        relief.lat.value.size(), relief.lon.value.size(),
                        relief.lowLandCells);
        }
    }
    for (RegionPlan &plan : plans) {
        MaskRegion(grid, opts.relief.empty() ? nullptr : &relief, &plan);
    }
    double readTime = Seconds(started);

    deferSignals = true;
    if (!exists) {
        if (!output.Create(&err)) {
            return fail(err);
        }
        int status = TakeOutput(&output, opts.output);
        if (status != kExitOk) {
            return status;
        }
    }
    Staging staging(opts.output);
    std::vector<std::string> units;
    for (const Region *r : opts.regions) {
        units.push_back(std::string("data/") + r->code);
    }
    units.push_back("doc");
    if (!staging.Begin(units, &err)) {
        return fail(err);
    }

    Work work;
    work.plans = &plans;
    double cell = std::max({grid.lat.spacing, grid.lon.spacing, kPixelSize});
    work.fillReach = static_cast<int>(
        std::lround(opts.fillReach * cell / kPixelSize));
    work.staging = &staging;
    work.quiet = opts.quiet;
    work.stats.assign(plans.size(), MapStats());
    work.monthsDone.assign(plans.size(), 0);
    auto mapsStarted = std::chrono::steady_clock::now();
    int threads = std::min<int>(opts.jobs,
                                static_cast<int>(plans.size()) * kMonths + 1);
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; t++) {
        try {
            pool.emplace_back(RunJobs, &work);
        } catch (const std::system_error &) {
            break; /* fewer threads: the others take the jobs */
        }
    }
    RunJobs(&work);
    for (std::thread &t : pool) {
        t.join();
    }
    if (work.failed) {
        return fail(work.error);
    }
    double mapsTime = Seconds(mapsStarted);
    WarnEmptyRegions(plans, work.stats);

    DatasetFacts dataset = DatasetFromAttributes(grid.global);
    /* A series names the years it averaged; a climatology's own time
     * axis says nothing of them, so its coverage attributes stay. */
    bool series = false;
    for (int m = 0; m < kMonths; m++) {
        series = series || grid.monthSteps[m] > 1;
    }
    if (series && grid.firstYear != kNoYear) {
        dataset.haveYears = true;
        dataset.firstYear = grid.firstYear;
        dataset.lastYear = grid.lastYear;
    }
    if (opts.titleGiven) {
        dataset.title = opts.title;
        dataset.titleGiven = true;
    }
    if (opts.publisherGiven) {
        dataset.publisher = opts.publisher;
        dataset.publisherSource = "the command line";
    }
    RunFacts facts{&grid,          opts.relief.empty() ? nullptr : &relief,
                   opts.regions,   work.stats,
                   opts.notes,     opts.fillReach,
                   work.fillReach, work.filled,
                   &dataset};
    const std::pair<const char *, std::string> docs[] = {
        {"doc/metadata.met", MetadataText(facts)},
        {"doc/dataset.txt", DatasetText(dataset)},
    };
    for (const auto &[rel, text] : docs) {
        int fd = staging.Open(rel, &err);
        if (fd < 0) {
            return fail(err);
        }
        if (!WriteAll(fd, text, &err)) {
            return fail(staging.Path(rel) + ": cannot write: " + err);
        }
    }
    if (interrupted) {
        return fail(InterruptMessage());
    }
    if (!staging.Commit(&err)) {
        return fail(err);
    }
    output.Keep();
    Warn(staging.Warnings());
    if (!opts.quiet) {
        std::printf("%s: made %zu maps (%zu regions x 12 months) in %s/data, "
                    "%s/doc/legend.gif, metadata.met and dataset.txt\n",
                    kProgram, plans.size() * kMonths, plans.size(),
                    opts.output.c_str(), opts.output.c_str());
        std::printf("%s: %.2f s on %d threads (reading %.2f s, maps %.2f s)\n",
                    kProgram, Seconds(started), threads, readTime, mapsTime);
        std::fflush(stdout);
    }
    return kExitOk;
}

} // namespace

} // namespace maps

int
main(int argc, char **argv)
{
    maps::Options opts;
    bool stop;
    int status = maps::ParseOptions(argc, argv, &opts, &stop);
    if (stop) {
        return status;
    }
    try {
        status = maps::Convert(opts);
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "marlume-maps: out of memory; nothing written\n");
        status = maps::kExitFailure;
    }
    int sig = maps::interrupted;
    if (status != maps::kExitOk && sig != 0) {
        /* Cleaned up: end by the signal itself, so that the caller sees
         * it (a shell stops its loop on SIGINT, and reports 128 + N).  A
         * set once committed stays so, and its run ends with 0. */
        signal(SIGPIPE, SIG_IGN);
        std::fflush(nullptr);
        signal(sig, SIG_DFL);
        raise(sig);
        return maps::kExitSignal + sig;
    }
    return status;
}

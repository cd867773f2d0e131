/*
 * maps_test.cc --
 *
 *	Tests of the stages of marlume-maps on small netCDF fixtures that
 *	each test writes as CDL and turns into netCDF with ncgen.  They
 *	link the converter's libraries and make the maps in memory, as a
 *	run makes them but without writing the set (maps_made.h); the maps
 *	are decoded through the colour scale as the viewer decodes them.
 *	What needs the program itself, its files, exit statuses and
 *	messages on standard error, is tested in maps_output_test.cc.
 */

#include "maps_made.h"

#include <atomic>
#include <iomanip>
#include <new>

namespace mapstest {
namespace {

/*
 *----------------------------------------------------------------------
 *
 * LatField --
 *
 *	The field of the whole-set and bad-input fixtures: 10 + 0.2 lat
 *	+ month, kept within plausible sea temperatures (from -4 C),
 *	which matters only south of 75S, beyond every region.
 *
 * Results:
 *	The temperature.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

double
LatField(int m, double lat, double)
{
    return std::max(-4.0, 10 + 0.2 * lat + m);
}

/*
 *----------------------------------------------------------------------
 *
 * MeridianField --
 *
 *	The field of the layout cases: it changes with longitude across
 *	the prime meridian, which the region "nae" crosses near column
 *	265.  It stays within plausible sea temperatures, which clips it
 *	only in the Pacific, far from that region.
 *
 * Results:
 *	The temperature.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

double
MeridianField(int m, double lat, double lon)
{
    return std::min(44.0,
	    std::max(-4.0, 15 + 0.1 * lat + 0.2 * Signed(lon) + 0.5 * m));
}

TEST(MapsConverter, GridLayoutsAndEncodingsGiveTheSameField)
{
    struct Case {
	const char *name;
	std::function<void(SstFixture *)> adapt;
	double slack;
    } cases[] = {
	{"latitudes up, longitudes 0 to 360", [](SstFixture *) {}, 1e-4},
	{"latitudes down",
	    [](SstFixture *f) { std::reverse(f->lat.begin(), f->lat.end()); },
	    1e-4},
	{"longitudes -180 to 180",
	    [](SstFixture *f) { f->lon = Steps(-180, 176, 4); }, 1e-4},
	{"longitudes 20 to 376, past 360",
	    [](SstFixture *f) { f->lon = Steps(20, 376, 4); }, 1e-4},
	{"other spellings of the units",
	    [](SstFixture *f) {
	f->latUnits = "degree_N";
	f->lonUnits = "degreesE";
	f->attrs = "sst:units = \"Celsius\" ;";
    }, 1e-4},
	{"Kelvin",
	    [](SstFixture *f) {
	f->attrs = "sst:units = \"K\" ;";
	auto celsius = f->field;
	f->field = [celsius](int m, double la, double lo) {
	    return celsius(m, la, lo) + 273.15;
	};
    }, 2e-4},
	{"packed shorts",
	    [](SstFixture *f) {
	f->type = "short";
	f->attrs = "sst:units = \"degC\" ; sst:scale_factor = 0.01 ; "
		   "sst:add_offset = 20. ; sst:_FillValue = -32767s ;";
	f->literal = [](double v) {
	    return std::to_string(std::lround((v - 20) / 0.01)) + "s";
	};
    }, 0.006},
    };
    for (const Case &c : cases) {
	SCOPED_TRACE(c.name);
	ScratchDir dir;
	SstFixture f = GlobalGrid([](int m, double la, double lo) {
	    return MeridianField(m, la, lo);
	});
	c.adapt(&f);
	std::string nc = MakeSstNetcdf(dir.path(), "layout", f);
	Made made = MakeRegion({nc}, "nae");
	ASSERT_TRUE(made.ok) << made.err;
	for (int m : {0, 7}) {
	    ExpectMapFollows(made.Map("nae", m), "nae", m, MeridianField,
		    c.slack);
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * GapField --
 *
 *	The gap fixture: a field of 20 + 0.1 lat with a "continent"
 *	missing in every month (latitudes 24 to 48, longitudes 280 to
 *	304), a large hole in January only (latitudes -16 to 16,
 *	longitudes 312 to 344) and a one-cell hole in January at 40N
 *	320E.
 *
 * Results:
 *	The temperature, or NaN in the gaps.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

double
GapField(int m, double lat, double lon)
{
    if (lat >= 24 && lat <= 48 && lon >= 280 && lon <= 304) {
	return std::nan("");
    }
    if (m == 0 && lat >= -16 && lat <= 16 && lon >= 312 && lon <= 344) {
	return std::nan("");
    }
    if (m == 0 && lat == 40 && lon == 320) {
	return std::nan("");
    }
    return 20 + 0.1 * lat;
}

/*
 *----------------------------------------------------------------------
 *
 * IsNoData --
 *
 *	Tells the no-data colour: neither land nor in the scale.
 *
 * Results:
 *	true for it.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
IsNoData(const Rgb &c)
{
    return Decode(c) == kMissing;
}

TEST(MapsConverter, GapsNearDataAreFilledAndFarOnesAreNot)
{
    ScratchDir dir;
    std::string nc = MakeSstNetcdf(dir.path(), "gaps", GlobalGrid(GapField));
    struct Run {
	const char *name;
	std::vector<std::string> args;
    } runs[] = {{"fill 2", {}}, {"fill 0", {"--fill", "0"}}};
    for (const Run &run : runs) {
	SCOPED_TRACE(run.name);
	std::vector<std::string> args = run.args;
	args.push_back(nc);
	Made made = MakeRegion(args);
	ASSERT_TRUE(made.ok) << made.err;
	bool fill = run.args.empty();
	const Image &jan = made.Map("na", 0), &feb = made.Map("na", 1);

	/* Missing in every month, and no relief: land. */
	EXPECT_EQ(ColourAt(jan, "na", 36, 292), maps::kLandColour);
	/* The one-cell hole takes its neighbours' value in any case. */
	EXPECT_NEAR(Decode(ColourAt(jan, "na", 40.3, 320.3)), 24, 0.35);
	/* Deep inside the large hole: no data in January, a value after. */
	EXPECT_TRUE(IsNoData(ColourAt(jan, "na", 0.5, 328.5)));
	EXPECT_NEAR(Decode(ColourAt(feb, "na", 0.5, 328.5)), 20.05, 0.15);
	/* Within two cells of data: filled only when filling is on. */
	Rgb edge = ColourAt(jan, "na", 0.5, 314);
	if (fill) {
	    EXPECT_NEAR(Decode(edge), 20.05, 0.15);
	} else {
	    EXPECT_TRUE(IsNoData(edge)) << edge;
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * FineGapField --
 *
 *	A field of a grid finer than a pixel: 12 + 0.3 lat + m with a
 *	hole near the coast of the "continent" of GapField (latitudes 24
 *	to 25, longitudes 302 to 303) in every month and one in January
 *	only, so that both kinds of gap are filled.
 *
 * Results:
 *	The temperature, or NaN in the holes.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

double
FineGapField(int m, double lat, double lon)
{
    if ((lat >= 24 && lat <= 25 && lon >= 302 && lon <= 303)
	    || (m == 0 && lat >= 27 && lat <= 27.5 && lon >= 305
		    && lon <= 306)) {
	return std::nan("");
    }
    return 12 + 0.3 * lat + m;
}

TEST(MapsConverter, RunWritesTheMapsMadeInMemory)
{
    /* A run makes each map in one job from the month's field to its
     * file; the set made whole in memory must be the same, map by map,
     * and so must the documentation that counts the pixels filled. */
    ScratchDir dir;
    SstFixture fine;
    fine.lat = Steps(20, 30, 0.1);
    fine.lon = Steps(300, 310, 0.1);
    fine.field = FineGapField;
    struct Case {
	const char *name;
	std::string source;
	std::vector<std::string> args;
    } cases[] = {
	{"coarse grid",
	    MakeSstNetcdf(dir.path(), "coarse", GlobalGrid(GapField)),
	    {"--regions", "na,sa,nae"}},
	{"fine grid", MakeSstNetcdf(dir.path(), "fine", fine),
	    {"--regions", "na", "-j", "3"}},
	{"one thread", MakeSstNetcdf(dir.path(), "one", GlobalGrid(GapField)),
	    {"--regions", "nae", "-j", "1"}},
    };
    for (const Case &c : cases) {
	SCOPED_TRACE(c.name);
	std::vector<std::string> args = c.args;
	args.push_back(c.source);
	Made made = MakeMaps(args);
	ASSERT_TRUE(made.ok) << made.err;
	maps::Options opts = made.opts;
	opts.output = dir.path() + "/" + c.name;
	ASSERT_EQ(maps::Convert(opts), maps::kExitOk);
	for (size_t r = 0; r < made.set.plans.size(); r++) {
	    std::string code = made.set.plans[r].region->code;
	    for (int m = 0; m < maps::kMonths; m++) {
		Image written;
		ASSERT_TRUE(ReadGif(MapPath(opts.output, code, m), &written));
		EXPECT_TRUE(written.index == made.maps[r][m].index)
			<< code << " month " << m;
	    }
	}
	EXPECT_GT(made.set.filled, 0);
	EXPECT_EQ(ReadText(opts.output + "/doc/metadata.met"), made.Metadata());
    }
}

TEST(MapsConverter, RoundingIsTheLibrarysRound)
{
    /* The scale row is rounded inline: halves away from zero, negative
     * values, the ends of the exact range and what is not a number
     * must come out as round() gives them. */
    const double cases[] = {0, -0.0, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5,
	0.49999999999999994, -0.49999999999999994, 190.5, 191.5, 191.49999,
	-0.50000000000001, 1e-300, 4503599627370495.5, -4503599627370495.5,
	4503599627370496.0, 9007199254740993.0, 1e300, -1e300, HUGE_VAL,
	-HUGE_VAL, std::nan("")};
    for (double x : cases) {
	double got = maps::RoundHalfAway(x), want = std::round(x);
	if (std::isnan(want)) {
	    EXPECT_TRUE(std::isnan(got)) << x;
	} else {
	    EXPECT_EQ(got, want) << std::setprecision(17) << x;
	    EXPECT_EQ(std::signbit(got), std::signbit(want)) << x;
	}
    }
    /* Every temperature at and beside the edges of the scale's rows,
     * and beyond its ends, gets the row round() gives it. */
    for (int k = -20; k < maps::kScaleRows + 20; k++) {
	double edge = maps::kScaleBase + maps::kScaleStep * (k + 0.5);
	for (double t : {edge, std::nextafter(edge, -1e9),
		 std::nextafter(edge, 1e9), edge - 0.1}) {
	    double row = std::round((t - maps::kScaleBase) / maps::kScaleStep);
	    int want = row < 0			 ? 0
		    : row > maps::kScaleRows - 1 ? maps::kScaleRows - 1
						 : static_cast<int>(row);
	    bool clamped;
	    EXPECT_EQ(maps::QuantiseRow(t, &clamped), want)
		    << std::setprecision(17) << t;
	    EXPECT_EQ(clamped, row < 0 || row > maps::kScaleRows - 1) << t;
	}
    }
}

TEST(MapsConverter, PoolRunsEveryPieceOnce)
{
    for (int threads : {1, 4}) {
	SCOPED_TRACE(std::to_string(threads) + " threads");
	maps::WorkerPool pool(threads);
	/* A batch started and waited for later, while this thread works
	 * and starts batches of its own, some from inside the pieces. */
	std::vector<std::atomic<int>> runs(1000);
	maps::PoolBatch batch;
	pool.Start(&batch, runs.size(), [&](size_t k) {
	    pool.Run(2, [&, k](size_t half) { runs[k] += half ? 1 : 100; });
	});
	std::atomic<long> sum{0};
	pool.For(100000, 1000, [&](size_t lo, size_t hi) {
	    long s = 0;
	    for (size_t i = lo; i < hi; i++) {
		s += static_cast<long>(i);
	    }
	    sum += s;
	});
	EXPECT_EQ(sum, 100000L * 99999 / 2);
	pool.Wait(&batch);
	for (size_t k = 0; k < runs.size(); k++) {
	    EXPECT_EQ(runs[k], 101) << "piece " << k;
	}
	pool.Run(0, [](size_t) { ADD_FAILURE() << "a piece of none ran"; });
	/* A piece that runs out of memory fails its batch, the others
	 * still run, and the pool goes on. */
	std::atomic<int> others{0};
	EXPECT_THROW(pool.Run(8,
			     [&](size_t k) {
	    if (k == 3) {
		throw std::bad_alloc();
	    }
	    others++;
	}),
		std::bad_alloc);
	EXPECT_EQ(others, 7);
	std::atomic<int> after{0};
	pool.Run(5, [&](size_t) { after++; });
	EXPECT_EQ(after, 5);
    }
}

TEST(MapsConverter, ReliefGridGivesTheLandMask)
{
    ScratchDir dir;
    std::string nc = MakeSstNetcdf(dir.path(), "gaps", GlobalGrid(GapField));
    /* Land from 30N to 42N and 286E to 298E, with a basin below sea level
     * inside it; the source has no value there nor in a ring of sea
     * around it (its "continent" reaches from 24N to 48N, 280E to 304E). */
    std::string relief = MakeNetcdf(dir.path(), "relief",
	    ReliefCdl([](double lat, double lon) {
	if (lat > 35 && lat < 38 && lon > 291 && lon < 294) {
	    return -40;
	}
	return lat > 30 && lat < 42 && lon > 286 && lon < 298 ? 250 : -100;
    }));
    Made made = MakeRegion({"-r", relief, nc});
    ASSERT_TRUE(made.ok) << made.err;
    for (int m : {0, 6}) {
	const Image &map = made.Map("na", m);
	/* Land by the relief, and the basin cut off from the sea. */
	EXPECT_EQ(ColourAt(map, "na", 32, 288), maps::kLandColour);
	EXPECT_EQ(ColourAt(map, "na", 36.5, 292.5), maps::kLowLandColour);
	/* Sea by the relief where the source has no value: a coast,
	 * filled from the nearest cells with a value. */
	EXPECT_NEAR(Decode(ColourAt(map, "na", 27, 292)), 22, 0.3);
	EXPECT_NEAR(Decode(ColourAt(map, "na", 45, 301)), 25, 0.6);
	/* Open sea far from the land box. */
	EXPECT_NEAR(Decode(ColourAt(map, "na", 60, 330)), 26, 0.15);
    }
    EXPECT_GT(made.set.relief.lowLandCells, 0);
}

TEST(MapsConverter, PartlyCoveredRegionHasNoDataBeyondTheGrid)
{
    ScratchDir dir;
    SstFixture f = GlobalGrid(
	    [](int, double lat, double) { return 20 + 0.1 * lat; });
    f.lat = Steps(-30, 30, 4); /* -30 to 30 */
    f.lon = Steps(280, 320, 4);
    std::string nc = MakeSstNetcdf(dir.path(), "part", f);
    Made made = MakeMaps({nc});
    ASSERT_TRUE(made.ok) << made.err;
    /* The grid's values reach half a step (2 degrees) beyond its outer
     * rows and columns; NaN marks no data. */
    struct Probe {
	double lat, lon, want;
    } probes[] = {
	{0, 300, 20},
	{31.5, 300, 23},
	{32.5, 300, NAN},
	{50, 300, NAN},
	{0, 321.5, 20},
	{0, 322.5, NAN},
	{-10, 278.5, 19},
	{0, 277.5, NAN},
    };
    for (const Probe &p : probes) {
	Rgb c = ColourAt(made.Map("na", 3), "na", p.lat, p.lon);
	if (std::isnan(p.want)) {
	    EXPECT_TRUE(IsNoData(c)) << p.lat << ", " << p.lon << ": " << c;
	} else {
	    EXPECT_NEAR(Decode(c), p.want, 0.12) << p.lat << ", " << p.lon;
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * TwoVariables --
 *
 *	Makes the maker of a fixture file holding two temperature
 *	variables on one grid, in this order: the first with the value 5
 *	everywhere, the second with 25.
 *
 * Results:
 *	A function that writes the file into a directory and returns its
 *	path.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::function<std::string(const std::string &)>
TwoVariables(const std::string &nameA, const std::string &attrsA,
	const std::string &nameB, const std::string &attrsB)
{
    SstFixture a = GlobalGrid([](int, double, double) { return 5.0; });
    a.var = nameA;
    a.attrs = attrsA;
    SstFixture b = a;
    b.var = nameB;
    b.attrs = attrsB;
    b.field = [](int, double, double) { return 25.0; };
    return [a, b](const std::string &dir) {
	SstFixture both = a;
	both.attrs += "\n  float " + b.var + "(time, lat, lon) ;\n    "
		+ b.attrs;
	std::string path = MakeNetcdf(dir, "vars", SstCdlHead(both) + "}\n");
	PutSstValues(path, a);
	PutSstValues(path, b);
	return path;
    };
}

TEST(MapsConverter, FindsTheTemperatureVariable)
{
    struct Case {
	const char *name;
	std::function<std::string(const std::string &)> make;
	std::vector<std::string> args;
    } cases[] = {
	{"standard_name before name",
	    TwoVariables("sst", "sst:units = \"degC\" ;", "temp",
		    "temp:units = \"degC\" ; temp:standard_name = "
		    "\"sea_surface_temperature\" ;"),
	    {}},
	{"the name sst before names that only begin with it",
	    TwoVariables("ssta", "ssta:units = \"degC\" ;", "sst",
		    "sst:units = \"degC\" ;"),
	    {}},
	{"name like SST",
	    TwoVariables("airt", "airt:units = \"degC\" ;", "analysed_sst",
		    "analysed_sst:units = \"degC\" ;"),
	    {}},
	{"long_name like SST",
	    TwoVariables("airt",
		    "airt:units = \"degC\" ; airt:long_name = "
		    "\"AIR TEMPERATURE\" ;",
		    "t",
		    "t:units = \"degC\" ; t:long_name = \"Sea Surface "
		    "Temperature\" ;"),
	    {}},
	{"named on the command line",
	    TwoVariables("sst", "sst:units = \"degC\" ;", "airt",
		    "airt:units = \"degC\" ;"),
	    {"--variable", "airt"}},
    };
    for (const Case &c : cases) {
	SCOPED_TRACE(c.name);
	ScratchDir dir;
	std::string nc = c.make(dir.path());
	std::vector<std::string> args = c.args;
	args.push_back(nc);
	Made made = MakeRegion(args);
	ASSERT_TRUE(made.ok) << made.err;
	EXPECT_NEAR(Decode(ColourAt(made.Map("na", 0), "na", 40, 320)), 25,
		0.11);
    }
}

TEST(MapsConverter, BadInputFailsWithAClearMessage)
{
    /* A source made from the fixture of LatField as `adapt` changes it. */
    using Make = SourceMaker;
    auto grid = [](std::function<void(SstFixture *)> adapt) {
	return AdaptedSource(LatField, adapt);
    };
    struct Case {
	const char *name;
	Make make;                  /* NULL: write `text` instead */
	std::string text;
	std::vector<std::string> args;
	const char *message;
	bool reliefIsBad;
    } cases[] = {
	{"not netCDF", nullptr, "this is not a netCDF file\n", {},
	    "not a netCDF file", false},
	{"no temperature variable", grid([](SstFixture *f) {
	f->var = "wind";
	f->attrs = "wind:units = \"m/s\" ;";
    }),
	    "", {}, "no sea-surface temperature variable", false},
	{"named variable absent", grid([](SstFixture *) {}), "",
	    {"--variable", "tos"}, "no variable named tos", false},
	{"six steps", grid([](SstFixture *f) { f->steps = 6; }), "", {},
	    "not monthly: 6 steps 30 days apart, from January 2000 to June "
	    "2000",
	    false},
	{"no latitude axis", grid([](SstFixture *f) { f->latUnits = "m"; }), "",
	    {}, "has no latitude axis", false},
	{"no longitude axis", grid([](SstFixture *f) { f->lonUnits = "m"; }),
	    "", {}, "has no longitude axis", false},
	{"not a temperature",
	    grid([](SstFixture *f) { f->attrs = "sst:units = \"m/s\" ;"; }), "",
	    {}, "are not a temperature unit", false},
	{"covers no region",
	    grid([](SstFixture *f) { f->lat = Steps(76, 88, 4); }), "", {},
	    "covers none of the nine regions", false},
	{"missing everywhere", grid([](SstFixture *f) {
	f->field = [](int, double, double) { return std::nan(""); };
    }),
	    "", {}, "has no value anywhere", false},
	{"relief not netCDF", grid([](SstFixture *) {}),
	    "not a netCDF file either\n", {}, "not a netCDF file", true},
	{"12 daily steps", grid([](SstFixture *f) {
	f->timeUnits = "days since 1991-01-01";
	f->time = Steps(0, 11, 1);
    }),
	    "", {},
	    "not monthly: 12 steps 1 day apart, all in January 1991 "
	    "(months found: January)",
	    false},
	{"one field without a time axis",
	    [](const std::string &dir) {
	SstFixture f = GlobalGrid(LatField);
	f.steps = 1;
	f.timeUnits = "";
	std::string cdl = SstCdl(f);
	cdl.erase(cdl.find("  time = 1 ;\n"), 13);
	cdl.replace(cdl.find("(time, "), 7, "(");
	return MakeNetcdf(dir, "source", cdl);
    }, "", {}, "has one field and no time axis; it is not monthly", false},
	{"13 steps without a time coordinate", grid([](SstFixture *f) {
	f->steps = 13;
	f->timeUnits = "";
    }),
	    "", {}, "has no time coordinate to tell their months", false},
	{"unknown calendar", grid([](SstFixture *f) {
	f->timeAttrs = "time:calendar = \"mayan\" ;";
    }),
	    "", {}, "has calendar \"mayan\", which marlume-maps does not know",
	    false},
	{"month beyond 12", grid([](SstFixture *f) {
	f->timeUnits = "months";
	f->time = Steps(2, 13, 1);
    }),
	    "", {}, "has the value 13, not a month from 1 to 12", false},
	{"Celsius labelled Kelvin",
	    grid([](SstFixture *f) { f->attrs = "sst:units = \"K\" ;"; }), "",
	    {},
	    "outside -5 to 45 degrees Celsius after conversion from "
	    "the units \"K\"",
	    false},
	{"curvilinear grid", grid([](SstFixture *f) {
	f->latUnits = f->lonUnits = "1";
	f->attrs += " sst:coordinates = \"nav_lat nav_lon\" ;";
	f->lonAttrs = "float nav_lat(lat, lon) ; nav_lat:units = "
		      "\"degrees_north\" ; float nav_lon(lat, lon) ; "
		      "nav_lon:units = \"degrees_east\" ;";
    }),
	    "", {},
	    "is on a curvilinear grid (its coordinates nav_lat have "
	    "two dimensions); regrid it to a regular latitude-longitude grid "
	    "first, for instance with cdo remapbil",
	    false},
	{"--years without a step", grid([](SstFixture *) {}), "",
	    {"--years", "1800-1801"}, "no step lies in the years 1800 to 1801",
	    false},
	{"--level without a depth axis", grid([](SstFixture *) {}), "",
	    {"--level", "1"},
	    "has no depth axis, so --level has nothing to "
	    "choose",
	    false},
	{"--level beyond the depth axis", grid([](SstFixture *f) {
	f->depth = {0, 10};
	f->depthAttrs = "depth:units = \"m\" ;";
    }),
	    "", {"--level", "5"},
	    "--level 5 is beyond the depth axis depth "
	    "of 2 levels",
	    false},
    };
    for (const Case &c : cases) {
	SCOPED_TRACE(c.name);
	ScratchDir dir;
	std::string source, relief;
	if (c.make) {
	    source = c.make(dir.path());
	} else {
	    source = dir / "source.nc";
	    WriteText(source, c.text);
	}
	if (c.reliefIsBad) {
	    relief = dir / "relief.nc";
	    WriteText(relief, c.text);
	}
	std::vector<std::string> args;
	if (!relief.empty()) {
	    args.insert(args.end(), {"-r", relief});
	}
	args.insert(args.end(), c.args.begin(), c.args.end());
	args.push_back(source);
	Made made = MakeMaps(args);
	EXPECT_FALSE(made.ok);
	const std::string &named = c.reliefIsBad ? relief : source;
	EXPECT_EQ(made.err.rfind(named + ": ", 0), 0u) << made.err;
	EXPECT_NE(made.err.find(c.message), std::string::npos) << made.err;
    }
}

TEST(MapsConverter, LegendAndDocumentationDescribeTheSet)
{
    ScratchDir dir;
    std::string nc = MakeSstNetcdf(dir.path(), "doc", GlobalGrid(LatField));
    Made made = MakeMaps(
	    {"--regions", "io,na", "--note", "A note about the data set.", nc});
    ASSERT_TRUE(made.ok) << made.err;

    int width, height;
    std::vector<uint8_t> pixels;
    maps::RenderLegend(&width, &height, &pixels);
    Image legend = PaletteImage(width, height, pixels);
    std::vector<int> seen(256, 0);
    std::array<double, 256> decoded = DecodePalette(legend);
    bool land = false, noData = false;
    for (uint8_t k : legend.index) {
	double d = decoded[k];
	if (d == kLand) {
	    land = true;
	} else if (d != kMissing) {
	    seen[static_cast<int>(std::lround((d + 2.1) / 0.2))] = 1;
	} else if (legend.palette[k] == maps::kNoDataColour) {
	    noData = true;
	}
    }
    EXPECT_EQ(std::count(seen.begin(), seen.begin() + 192, 1), 192)
	    << "every row of the scale appears in the legend";
    EXPECT_TRUE(land);
    EXPECT_TRUE(noData);

    std::string doc = made.Metadata();
    std::string flat; /* the text with line breaks and indents as blanks */
    for (char ch : doc) {
	if (!std::isspace(static_cast<unsigned char>(ch))) {
	    flat += ch;
	} else if (!flat.empty() && flat.back() != ' ') {
	    flat += ' ';
	}
    }
    for (const char *want : {"doc.nc", "Variable: sst",
	     "made by the "
	     "marlume-maps tests",
	     "A note about the data set.", "72.509765625", "261.826171875",
	     "31.904296875", "m_janna.gif", "data/<code>/values.nc",
	     "0.1757812", "round((T + 2.1) / 0.2)",
	     "land where the source cell nearest"}) {
	EXPECT_NE(flat.find(want), std::string::npos) << want;
    }
    for (const char *code : {"na", "io"}) {
	EXPECT_NE(doc.find(std::string("\n  ") + code + " "), std::string::npos)
		<< code;
    }
    std::istringstream lines(doc);
    for (std::string line; std::getline(lines, line);) {
	EXPECT_LE(line.size(), 80u) << line;
    }
}

TEST(MapsConverter, DatasetFileNamesTheDataSetOnOneLineEach)
{
    std::string long500(600, 'x');
    for (size_t k = 9; k < long500.size(); k += 10) {
	long500[k] = ' ';
    }
    struct Case {
	const char *name;
	std::string globals;
	std::vector<std::string> args;
	std::string want;
    } cases[] = {
	{"the source's attributes",
	    ":title = \"NOAA OI SST V2 long term mean\" ;\n"
	    ":institution = \"NOAA/NCEP\" ;\n"
	    ":time_coverage_start = \"1991-01-01T00:00:00Z\" ;\n"
	    ":time_coverage_end = \"2020-12-31T00:00:00Z\" ;\n",
	    {},
	    "title: NOAA OI SST V2 long term mean\npublisher: NOAA/NCEP\n"
	    "years: 1991-2020\n"},
	{"publisher before institution, coverage ending on 1 January",
	    ":publisher_name = \"PSL\" ;\n:institution = \"NOAA\" ;\n"
	    ":time_coverage_start = \"1991-01-01\" ;\n"
	    ":time_coverage_end = \"2021-01-01T00:00:00Z\" ;\n",
	    {}, "title: source.nc\npublisher: PSL\nyears: 1991-2020\n"},
	{"one year, no publisher",
	    ""
	    ":time_coverage_start = \"1995-01-15\" ;\n"
	    ":time_coverage_end = \"1995-12-15\" ;\n",
	    {}, "title: source.nc\npublisher: \nyears: 1995\n"},
	{"the command line before the source",
	    ":title = \"the file's title\" ;\n:institution = \"X\" ;\n",
	    {"--title", "My title", "--publisher", "Me"},
	    "title: My title\npublisher: Me\nyears: \n"},
	{"line breaks, tabs and controls become one blank",
	    ":title = \"  two\\nlines\\r\\n\\tand a\\033tab  \" ;\n", {},
	    "title: two lines and a tab\npublisher: \nyears: \n"},
	{"UTF-8 kept, Latin-1 made UTF-8",
	    ":institution = \"M\\303\\251t\\351o\" ;\n", {},
	    "title: source.nc\npublisher: M\xC3\xA9t\xC3\xA9o\nyears: \n"},
	{"an overlong title cut at a word", ":title = \"" + long500 + "\" ;\n",
	    {},
	    "title: " + long500.substr(0, 489) + "...\npublisher: \nyears: \n"},
	{"coverage that is not a date",
	    ":time_coverage_start = \"unknown\" ;\n"
	    ":time_coverage_end = \"2000\" ;\n",
	    {}, "title: source.nc\npublisher: \nyears: \n"},
    };
    for (const Case &c : cases) {
	SCOPED_TRACE(c.name);
	ScratchDir dir;
	std::string nc = MakeSstNetcdf(dir.path(), "source",
		BaseFixture(10, c.globals));
	std::vector<std::string> args = c.args;
	args.push_back(nc);
	Made made = MakeRegion(args, "io");
	ASSERT_TRUE(made.ok) << made.err;
	EXPECT_EQ(made.Dataset(), c.want);
	if (!c.args.empty()) {
	    EXPECT_NE(made.Metadata().find("Me, as the command line names it"),
		    std::string::npos);
	}
    }
}

TEST(MapsConverter, DatasetFileNamesWhatTheMapsShowUnlessSurfaceSst)
{
    struct Case {
	const char *name;
	std::string attrs; /* of the variable sst */
	std::vector<double> depth;
	std::string depthAttrs;
	std::vector<std::string> args;
	std::string want; /* the variable line, "" for none */
    } cases[] = {
	{"SST without a depth axis", "sst:units = \"degC\" ;", {}, "", {}, ""},
	{"sea water temperature at the top level, 0 m",
	    "sst:units = \"degC\" ; sst:standard_name = "
	    "\"sea_water_temperature\" ;",
	    {0, 10, 100}, "depth:units = \"m\" ; depth:positive = \"down\" ;",
	    {}, ""},
	{"--depth 100", "sst:units = \"degC\" ;", {0, 10, 100},
	    "depth:units = \"m\" ;", {"--depth", "100"},
	    "variable: Temperature at 100 m\n"},
	{"--level 1 of an axis in centimetres",
	    "sst:units = \"degC\" ; sst:long_name = \"sea temperature\" ;",
	    {0, 1050}, "depth:units = \"cm\" ;", {"--level", "1"},
	    "variable: Temperature at 10.5 m\n"},
	{"potential temperature at 50 m",
	    "sst:units = \"degC\" ; sst:standard_name = "
	    "\"sea_water_potential_temperature\" ;",
	    {5, 50}, "depth:units = \"m\" ;", {"--depth", "45"},
	    "variable: Potential temperature at 50 m\n"},
    };
    for (const Case &c : cases) {
	SCOPED_TRACE(c.name);
	ScratchDir dir;
	SstFixture f = BaseFixture(10);
	f.attrs = c.attrs;
	f.depth = c.depth;
	f.depthAttrs = c.depthAttrs;
	std::string nc = MakeSstNetcdf(dir.path(), "source", f);
	std::vector<std::string> args = c.args;
	args.push_back(nc);
	Made made = MakeRegion(args, "io");
	ASSERT_TRUE(made.ok) << made.err;
	EXPECT_EQ(made.Dataset(),
		"title: source.nc\npublisher: \nyears: \n" + c.want);
    }
}

} // namespace
} // namespace mapstest

/*
 * maps_test.cc --
 *
 *	Tests of marlume-maps on small netCDF fixtures that each test writes
 *	as CDL and turns into netCDF with ncgen.  The converter runs as a
 *	program, as users run it; its maps are read back with giflib and
 *	decoded through the colour scale.
 */

#include "maps_fixtures.h"

namespace mapstest {
namespace {

/* Kept within plausible sea temperatures (from -4 C), which matters only
 * south of 75S, beyond every region. */
double
LatField(int m, double lat, double)
{
    return std::max(-4.0, 10 + 0.2 * lat + m);
}

TEST(MapsConverter, KnownFieldGivesKnownColoursInEveryMap)
{
    ScratchDir dir;
    std::string nc = MakeNetcdf(dir.path(), "lat",
                                SstCdl(GlobalGrid(LatField)));
    std::string out = dir / "out";
    fs::create_directory(out);
    RunResult r = RunTool({"-o", out, nc}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("made 108 maps"), std::string::npos) << r.out;

    /* Colours worked out by hand from the scale's rules. */
    struct Known {
        const char *code;
        int x, y, month;
        Rgb colour;
    } known[] = {
        {"na", 0, 0, 0, {0xFF, 0xD7, 0x00}},     /* 24.50 -> row 133 */
        {"na", 0, 0, 11, {0xFF, 0x00, 0xDF}},    /* 35.50 -> row 188 */
        {"na", 0, 511, 0, {0x00, 0x57, 0xFF}},   /* 6.54 -> row 43 */
        {"io", 100, 300, 5, {0x00, 0xF7, 0xFF}}, /* 10.52 -> row 63 */
        {"sep", 511, 0, 2, {0x00, 0xFF, 0x0F}},  /* 16.66 -> row 94 */
    };
    for (const Known &k : known) {
        Image image;
        ASSERT_TRUE(ReadGif(MapPath(out, k.code, k.month), &image));
        EXPECT_EQ(image.at(k.x, k.y), k.colour)
            << k.code << " " << k.x << "," << k.y << " month " << k.month;
    }
    for (const RegionOrigin &region : kOrigins) {
        for (int m : {0, 5, 11}) {
            ExpectMapFollows(out, region.code, m, LatField);
        }
    }
    EXPECT_TRUE(fs::is_regular_file(out + "/doc/legend.gif"));
    EXPECT_TRUE(fs::is_regular_file(out + "/doc/metadata.met"));
    EXPECT_TRUE(fs::is_regular_file(out + "/doc/dataset.txt"));
    /* No stray files: data/; per region its link, its version directory
     * and 12 maps; doc's link and version with its 3 files. */
    EXPECT_EQ(FilesBelow(out).size(), 1 + 9u * 14 + 2 + 3);
}

/*
 * The field of the layout cases: it changes with longitude across the
 * prime meridian, which the region "nae" crosses near column 265.  It
 * stays within plausible sea temperatures, which clips it only in the
 * Pacific, far from that region.
 */
double
MeridianField(int m, double lat, double lon)
{
    return std::min(44.0,
                    std::max(-4.0,
                             15 + 0.1 * lat + 0.2 * Signed(lon) + 0.5 * m));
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
        std::string nc = MakeNetcdf(dir.path(), "layout", SstCdl(f));
        RunResult r = RunTool({"-q", "--regions", "nae", "-o", dir.path(), nc},
                              dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        for (int m : {0, 7}) {
            ExpectMapFollows(dir.path(), "nae", m, MeridianField, c.slack);
        }
    }
}

/*
 * The gap fixture: a field of 20 + 0.1 lat with a "continent" missing in
 * every month (latitudes 24 to 48, longitudes 280 to 304), a large hole
 * in January only (latitudes -16 to 16, longitudes 312 to 344) and a
 * one-cell hole in January at 40N 320E.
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

/* Whether a colour is the no-data colour: neither land nor in the scale. */
bool
IsNoData(const Rgb &c)
{
    return Decode(c) == kMissing;
}

TEST(MapsConverter, GapsNearDataAreFilledAndFarOnesAreNot)
{
    ScratchDir dir;
    std::string nc = MakeNetcdf(dir.path(), "gaps",
                                SstCdl(GlobalGrid(GapField)));
    struct Run {
        const char *name;
        std::vector<std::string> args;
    } runs[] = {{"fill 2", {}}, {"fill 0", {"--fill", "0"}}};
    for (const Run &run : runs) {
        SCOPED_TRACE(run.name);
        std::string out = dir / run.name;
        fs::create_directory(out);
        std::vector<std::string> args{"-q", "--regions", "na", "-o", out};
        args.insert(args.end(), run.args.begin(), run.args.end());
        args.push_back(nc);
        RunResult r = RunTool(args, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        bool fill = run.args.empty();

        /* Missing in every month, and no relief: land. */
        EXPECT_EQ(ColourAt(out, "na", 0, 36, 292), kLandColour);
        /* The one-cell hole takes its neighbours' value in any case. */
        EXPECT_NEAR(Decode(ColourAt(out, "na", 0, 40.3, 320.3)), 24, 0.35);
        /* Deep inside the large hole: no data in January, a value after. */
        EXPECT_TRUE(IsNoData(ColourAt(out, "na", 0, 0.5, 328.5)));
        EXPECT_NEAR(Decode(ColourAt(out, "na", 1, 0.5, 328.5)), 20.05, 0.15);
        /* Within two cells of data: filled only when filling is on. */
        Rgb edge = ColourAt(out, "na", 0, 0.5, 314);
        if (fill) {
            EXPECT_NEAR(Decode(edge), 20.05, 0.15);
        } else {
            EXPECT_TRUE(IsNoData(edge)) << edge;
        }
    }
}

TEST(MapsConverter, ReliefGridGivesTheLandMask)
{
    ScratchDir dir;
    std::string nc = MakeNetcdf(dir.path(), "gaps",
                                SstCdl(GlobalGrid(GapField)));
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
    RunResult r = RunTool({"-q", "--regions", "na", "-r", relief, "-o",
                           dir.path(), nc},
                          dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    for (int m : {0, 6}) {
        /* Land by the relief, and the basin cut off from the sea. */
        EXPECT_EQ(ColourAt(dir.path(), "na", m, 32, 288), kLandColour);
        EXPECT_EQ(ColourAt(dir.path(), "na", m, 36.5, 292.5),
                  (Rgb{0x80, 0xA0, 0x00}));
        /* Sea by the relief where the source has no value: a coast,
         * filled from the nearest cells with a value. */
        EXPECT_NEAR(Decode(ColourAt(dir.path(), "na", m, 27, 292)), 22, 0.3);
        EXPECT_NEAR(Decode(ColourAt(dir.path(), "na", m, 45, 301)), 25, 0.6);
        /* Open sea far from the land box. */
        EXPECT_NEAR(Decode(ColourAt(dir.path(), "na", m, 60, 330)), 26, 0.15);
    }
}

TEST(MapsConverter, PartlyCoveredRegionHasNoDataBeyondTheGrid)
{
    ScratchDir dir;
    SstFixture f = GlobalGrid(
        [](int, double lat, double) { return 20 + 0.1 * lat; });
    f.lat = Steps(-30, 30, 4); /* -30 to 30 */
    f.lon = Steps(280, 320, 4);
    std::string nc = MakeNetcdf(dir.path(), "part", SstCdl(f));
    RunResult r = RunTool({"-q", "-o", dir.path(), nc}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    /* The grid's values reach half a step (2 degrees) beyond its outer
     * rows and columns; NaN marks no data. */
    struct Probe {
        double lat, lon, want;
    } probes[] = {
        {0, 300, 20},   {31.5, 300, 23}, {32.5, 300, NAN}, {50, 300, NAN},
        {0, 321.5, 20}, {0, 322.5, NAN}, {-10, 278.5, 19}, {0, 277.5, NAN},
    };
    for (const Probe &p : probes) {
        Rgb c = ColourAt(dir.path(), "na", 3, p.lat, p.lon);
        if (std::isnan(p.want)) {
            EXPECT_TRUE(IsNoData(c)) << p.lat << ", " << p.lon << ": " << c;
        } else {
            EXPECT_NEAR(Decode(c), p.want, 0.12) << p.lat << ", " << p.lon;
        }
    }
}

/*
 * TwoVariableCdl --
 *	A fixture holding two temperature variables on one grid: the first
 *	with the value 5 everywhere, the second with 25.
 */
std::string
TwoVariableCdl(const std::string &nameA, const std::string &attrsA,
               const std::string &nameB, const std::string &attrsB)
{
    SstFixture a = GlobalGrid([](int, double, double) { return 5.0; });
    a.var = nameA;
    a.attrs = attrsA;
    SstFixture b = a;
    b.var = nameB;
    b.attrs = attrsB;
    b.field = [](int, double, double) { return 25.0; };
    std::string cdlA = SstCdl(a), cdlB = SstCdl(b);
    std::string declB = cdlB.substr(cdlB.find("  float " + nameB + "("));
    declB = declB.substr(0, declB.find("\n\n// global"));
    std::string dataB = cdlB.substr(cdlB.find("  " + nameB + " =\n"));
    dataB = dataB.substr(0, dataB.rfind("}"));
    cdlA.insert(cdlA.find("\n\n// global"), "\n" + declB);
    cdlA.insert(cdlA.rfind("}"), dataB);
    return cdlA;
}

TEST(MapsConverter, FindsTheTemperatureVariable)
{
    struct Case {
        const char *name;
        std::string cdl;
        std::vector<std::string> args;
    } cases[] = {
        {"standard_name before name",
         TwoVariableCdl("sst", "sst:units = \"degC\" ;", "temp",
                        "temp:units = \"degC\" ; temp:standard_name = "
                        "\"sea_surface_temperature\" ;"),
         {}},
        {"the name sst before names that only begin with it",
         TwoVariableCdl("ssta", "ssta:units = \"degC\" ;", "sst",
                        "sst:units = \"degC\" ;"),
         {}},
        {"name like SST",
         TwoVariableCdl("airt", "airt:units = \"degC\" ;", "analysed_sst",
                        "analysed_sst:units = \"degC\" ;"),
         {}},
        {"long_name like SST",
         TwoVariableCdl("airt",
                        "airt:units = \"degC\" ; airt:long_name = "
                        "\"AIR TEMPERATURE\" ;",
                        "t",
                        "t:units = \"degC\" ; t:long_name = \"Sea Surface "
                        "Temperature\" ;"),
         {}},
        {"named on the command line",
         TwoVariableCdl("sst", "sst:units = \"degC\" ;", "airt",
                        "airt:units = \"degC\" ;"),
         {"--variable", "airt"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        std::string nc = MakeNetcdf(dir.path(), "vars", c.cdl);
        std::vector<std::string> args{"-q", "--regions", "na", "-o",
                                      dir.path()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(nc);
        RunResult r = RunTool(args, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NEAR(Decode(ColourAt(dir.path(), "na", 0, 40, 320)), 25, 0.11);
    }
}

TEST(MapsConverter, BadInputFailsWithAClearMessageAndLeavesNothing)
{
    auto grid = [](std::function<void(SstFixture *)> adapt) {
        SstFixture f = GlobalGrid(LatField);
        adapt(&f);
        return SstCdl(f);
    };
    struct Case {
        const char *name;
        std::string cdl;            /* empty: write `text` instead */
        std::string text;
        std::vector<std::string> args;
        const char *message;
        bool reliefIsBad;
    } cases[] = {
        {"not netCDF",
         "",
         "this is not a netCDF file\n",
         {},
         "not a netCDF file",
         false},
        {"no temperature variable",
         grid([](SstFixture *f) {
        f->var = "wind";
        f->attrs = "wind:units = \"m/s\" ;";
    }),
         "",
         {},
         "no sea-surface temperature variable",
         false},
        {"named variable absent",
         grid([](SstFixture *) {}),
         "",
         {"--variable", "tos"},
         "no variable named tos",
         false},
        {"six steps",
         grid([](SstFixture *f) { f->steps = 6; }),
         "",
         {},
         "not monthly: 6 steps 30 days apart, from January 2000 to June 2000",
         false},
        {"no latitude axis",
         grid([](SstFixture *f) { f->latUnits = "m"; }),
         "",
         {},
         "has no latitude axis",
         false},
        {"no longitude axis",
         grid([](SstFixture *f) { f->lonUnits = "m"; }),
         "",
         {},
         "has no longitude axis",
         false},
        {"not a temperature",
         grid([](SstFixture *f) { f->attrs = "sst:units = \"m/s\" ;"; }),
         "",
         {},
         "are not a temperature unit",
         false},
        {"covers no region",
         grid([](SstFixture *f) { f->lat = Steps(76, 88, 4); }),
         "",
         {},
         "covers none of the nine regions",
         false},
        {"missing everywhere",
         grid([](SstFixture *f) {
        f->field = [](int, double, double) { return std::nan(""); };
    }),
         "",
         {},
         "has no value anywhere",
         false},
        {"relief not netCDF",
         grid([](SstFixture *) {}),
         "not a netCDF file either\n",
         {},
         "not a netCDF file",
         true},
        {"12 daily steps",
         grid([](SstFixture *f) {
        f->timeUnits = "days since 1991-01-01";
        f->time = Steps(0, 11, 1);
    }),
         "",
         {},
         "not monthly: 12 steps 1 day apart, all in January 1991 "
         "(months found: January)",
         false},
        {"one field without a time axis",
         [&] {
        SstFixture f = GlobalGrid(LatField);
        f.steps = 1;
        f.timeUnits = "";
        std::string cdl = SstCdl(f);
        cdl.erase(cdl.find("  time = 1 ;\n"), 13);
        cdl.replace(cdl.find("(time, "), 7, "(");
        return cdl;
    }(),
         "",
         {},
         "has one field and no time axis; it is not monthly",
         false},
        {"13 steps without a time coordinate",
         grid([](SstFixture *f) {
        f->steps = 13;
        f->timeUnits = "";
    }),
         "",
         {},
         "has no time coordinate to tell their months",
         false},
        {"unknown calendar",
         grid([](SstFixture *f) {
        f->timeAttrs = "time:calendar = \"mayan\" ;";
    }),
         "",
         {},
         "has calendar \"mayan\", which marlume-maps does not know",
         false},
        {"month beyond 12",
         grid([](SstFixture *f) {
        f->timeUnits = "months";
        f->time = Steps(2, 13, 1);
    }),
         "",
         {},
         "has the value 13, not a month from 1 to 12",
         false},
        {"Celsius labelled Kelvin",
         grid([](SstFixture *f) { f->attrs = "sst:units = \"K\" ;"; }),
         "",
         {},
         "outside -5 to 45 degrees Celsius after conversion from "
         "the units \"K\"",
         false},
        {"curvilinear grid",
         grid([](SstFixture *f) {
        f->latUnits = f->lonUnits = "1";
        f->attrs += " sst:coordinates = \"nav_lat nav_lon\" ;";
        f->lonAttrs = "float nav_lat(lat, lon) ; nav_lat:units = "
                      "\"degrees_north\" ; float nav_lon(lat, lon) ; "
                      "nav_lon:units = \"degrees_east\" ;";
    }),
         "",
         {},
         "is on a curvilinear grid (its coordinates nav_lat have "
         "two dimensions); regrid it to a regular latitude-longitude grid "
         "first, for instance with cdo remapbil",
         false},
        {"--years without a step",
         grid([](SstFixture *) {}),
         "",
         {"--years", "1800-1801"},
         "no step lies in the years 1800 to 1801",
         false},
        {"--level without a depth axis",
         grid([](SstFixture *) {}),
         "",
         {"--level", "1"},
         "has no depth axis, so --level has nothing to "
         "choose",
         false},
        {"--level beyond the depth axis",
         grid([](SstFixture *f) {
        f->depth = {0, 10};
        f->depthAttrs = "depth:units = \"m\" ;";
    }),
         "",
         {"--level", "5"},
         "--level 5 is beyond the depth axis depth "
         "of 2 levels",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        std::string source, relief;
        if (c.reliefIsBad) {
            source = MakeNetcdf(dir.path(), "source", c.cdl);
            relief = dir / "relief.nc";
            WriteText(relief, c.text);
        } else if (c.cdl.empty()) {
            source = dir / "source.nc";
            WriteText(source, c.text);
        } else {
            source = MakeNetcdf(dir.path(), "source", c.cdl);
        }
        std::string out = dir / "out";
        fs::create_directory(out);
        std::vector<std::string> args{"-o", out};
        if (!relief.empty()) {
            args.insert(args.end(), {"-r", relief});
        }
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(source);
        RunResult r = RunTool(args, dir.path());
        EXPECT_NE(r.status, 0);
        const std::string &named = c.reliefIsBad ? relief : source;
        EXPECT_NE(r.err.find(named + ": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(FilesBelow(out).empty());
    }
}

TEST(MapsConverter, FailedRunKeepsTheEarlierSetAndRemovesWhatItMade)
{
    ScratchDir dir;
    std::string good = MakeNetcdf(dir.path(), "good",
                                  SstCdl(GlobalGrid(LatField)));
    std::string out = dir / "out";
    fs::create_directory(out);
    ASSERT_EQ(
        RunTool({"-q", "--regions", "na", "-o", out, good}, dir.path()).status,
        0);
    std::vector<std::string> before = FilesBelow(out);
    std::string map = ReadText(MapPath(out, "na", 0));

    /* Bad input: nothing changes. */
    SstFixture f = GlobalGrid(LatField);
    f.steps = 11;
    std::string bad = MakeNetcdf(dir.path(), "bad", SstCdl(f));
    EXPECT_NE(RunTool({"-o", out, bad}, dir.path()).status, 0);
    EXPECT_EQ(FilesBelow(out), before);
    EXPECT_EQ(ReadText(MapPath(out, "na", 0)), map);

    /* A file in the way of a region's directory: the run fails after
     * making directories, and removes them and its temporary files. */
    WriteText(out + "/data/sa", "in the way\n");
    before = FilesBelow(out);
    RunResult r = RunTool({"-o", out, good}, dir.path());
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(out + "/data/sa: cannot create directory"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(FilesBelow(out), before);
    EXPECT_EQ(ReadText(MapPath(out, "na", 0)), map);

    /* A directory in place of one map: the new set goes into a new
     * version of the region's directory, so the run succeeds; the old
     * version, holding what the run did not write, is kept with a
     * warning instead of being removed. */
    fs::remove(out + "/data/sa");
    std::string july = MapPath(out, "na", 6);
    fs::remove(july);
    fs::create_directory(july);
    std::string oldVersion = fs::read_symlink(out + "/data/na").string();
    std::string other = MakeNetcdf(
        dir.path(), "other", SstCdl(GlobalGrid([](int m, double lat, double) {
        return 20 - 0.1 * lat + m;
    })));
    r = RunTool({"-o", out, "--regions", "na,io", other}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(out + "/data/" + oldVersion
                         + ": kept, as it holds "
                           "m_julna.gif"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::is_directory(out + "/data/" + oldVersion + "/m_julna.gif"));
    EXPECT_TRUE(fs::is_regular_file(july));
    EXPECT_NE(ReadText(MapPath(out, "na", 0)), map);
}

TEST(MapsConverter, LegendAndDocumentationDescribeTheSet)
{
    ScratchDir dir;
    std::string nc = MakeNetcdf(dir.path(), "doc",
                                SstCdl(GlobalGrid(LatField)));
    RunResult r = RunTool({"-q", "--regions", "io,na", "-o", dir.path(),
                           "--note", "A note about the data set.", nc},
                          dir.path());
    ASSERT_EQ(r.status, 0) << r.err;

    Image legend;
    ASSERT_TRUE(ReadGif(dir / "doc/legend.gif", &legend));
    std::vector<int> seen(256, 0);
    std::array<double, 256> decoded = DecodePalette(legend);
    bool land = false, noData = false;
    for (uint8_t k : legend.index) {
        double d = decoded[k];
        if (d == kLand) {
            land = true;
        } else if (d != kMissing) {
            seen[static_cast<int>(std::lround((d + 2.1) / 0.2))] = 1;
        } else if (legend.palette[k] == Rgb{0x90, 0x90, 0x90}) {
            noData = true;
        }
    }
    EXPECT_EQ(std::count(seen.begin(), seen.begin() + 192, 1), 192)
        << "every row of the scale appears in the legend";
    EXPECT_TRUE(land);
    EXPECT_TRUE(noData);

    std::string doc = ReadText(dir / "doc/metadata.met");
    std::string flat; /* the text with line breaks and indents as blanks */
    for (char ch : doc) {
        if (!std::isspace(static_cast<unsigned char>(ch))) {
            flat += ch;
        } else if (!flat.empty() && flat.back() != ' ') {
            flat += ' ';
        }
    }
    for (const char *want :
         {"doc.nc", "Variable: sst",
          "made by the "
          "marlume-maps tests",
          "A note about the data set.", "72.509765625", "261.826171875",
          "31.904296875", "m_janna.gif", "0.1757812", "round((T + 2.1) / 0.2)",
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

} // namespace
} // namespace mapstest

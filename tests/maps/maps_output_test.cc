/*
 * maps_output_test.cc --
 *
 *	Tests of what marlume-maps does with its output: the output
 *	directory made when missing, the exit statuses, doc/dataset.txt,
 *	the warning for regions without data, the clean-up after signals,
 *	and the commit that a kill at any moment or a second run cannot
 *	turn into a mixed set.  Runs are stopped or killed at a chosen
 *	moment through the converter's test points (the environment
 *	variable MARLUME_MAPS_TEST_POINT).
 */

#include "maps_fixtures.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char **environ;

namespace mapstest {
namespace {

/*
 * A fixture on a global 4-degree grid (or the box given): the field is
 * `base` + 0.1 lat + month; `globals` are extra global attributes in CDL.
 */
std::string
FixtureCdl(double base, const std::string &globals = "", double latFrom = -88,
           double latTo = 88, double lonFrom = 0, double lonTo = 356)
{
    SstFixture f;
    f.lat = Steps(latFrom, latTo, 4);
    f.lon = Steps(lonFrom, lonTo, 4);
    f.field = [base](int m, double la, double) { return base + 0.1 * la + m; };
    f.globals = ":history = \"made by the output tests\" ;\n" + globals;
    return SstCdl(f);
}

/* A run's end: its exit status, or the signal that ended it (else 0). */
struct Ending {
    int status = -1;
    int signal = 0;
};

/*
 * Spawn --
 *	Starts the converter with `args` in the background, with the test
 *	point `point` ("" for none), its standard output to `stdoutFd` (or
 *	a file in `scratch`) and its standard error to scratch/<tag>.err.
 */
pid_t
Spawn(const std::vector<std::string> &args, const std::string &point,
      const std::string &scratch, const std::string &tag, int stdoutFd = -1)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; e++) {
        if (std::string(*e).rfind("MARLUME_MAPS_TEST_POINT=", 0) != 0) {
            env.push_back(*e);
        }
    }
    if (!point.empty()) {
        env.push_back("MARLUME_MAPS_TEST_POINT=" + point);
    }
    std::vector<std::string> argv{MAPS_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char *> cargv, cenv;
    for (std::string &a : argv) {
        cargv.push_back(a.data());
    }
    cargv.push_back(nullptr);
    for (std::string &e : env) {
        cenv.push_back(e.data());
    }
    cenv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string out = scratch + "/" + tag + ".out";
    std::string err = scratch + "/" + tag + ".err";
    if (stdoutFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, MAPS_TOOL, &actions, nullptr, cargv.data(),
                          cenv.data()),
              0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

/* Waits for a spawned run to stop itself at its test point. */
bool
WaitStopped(pid_t pid)
{
    int raw;
    return waitpid(pid, &raw, WUNTRACED) == pid && WIFSTOPPED(raw);
}

/* Waits for a spawned run to end. */
Ending
WaitEnd(pid_t pid)
{
    int raw;
    Ending e;
    if (waitpid(pid, &raw, 0) == pid) {
        if (WIFEXITED(raw)) {
            e.status = WEXITSTATUS(raw);
        } else if (WIFSIGNALED(raw)) {
            e.signal = WTERMSIG(raw);
        }
    }
    return e;
}

/* Runs the converter to its end with the test point `point`. */
Ending
RunAt(const std::vector<std::string> &args, const std::string &point,
      const std::string &scratch)
{
    return WaitEnd(Spawn(args, point, scratch, "run"));
}

/* The files a unit of a set holds, by name, with their contents. */
std::map<std::string, std::string>
UnitFiles(const std::string &dir)
{
    std::map<std::string, std::string> files;
    for (const auto &e : fs::directory_iterator(dir)) {
        files[e.path().filename().string()] = ReadText(e.path().string());
    }
    return files;
}

/*
 * Every entry of a set that a run may leave: the top directory's and
 * data/'s entries, each with the target of a link ("doc -> .doc.X").
 */
std::vector<std::string>
SetEntries(const std::string &top)
{
    std::vector<std::string> list;
    for (const std::string &dir : {top, top + "/data"}) {
        if (!fs::is_directory(dir)) {
            continue;
        }
        for (const auto &e : fs::directory_iterator(dir)) {
            std::string name = e.path().lexically_relative(top).string();
            if (fs::is_symlink(e.symlink_status())) {
                name += " -> " + fs::read_symlink(e.path()).string();
            }
            if (name != "data") {
                list.push_back(name);
            }
        }
    }
    std::sort(list.begin(), list.end());
    return list;
}

/* What a well-kept set holds: each unit a link to its one version. */
void
ExpectClean(const std::string &top, const std::vector<std::string> &units)
{
    std::vector<std::string> want;
    for (const std::string &u : units) {
        std::string target = fs::read_symlink(top + "/" + u).string();
        std::string parent = u == "doc" ? "" : "data/";
        want.push_back(u + " -> " + target);
        want.push_back(parent + target);
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(SetEntries(top), want);
}

const std::vector<std::string> kUnits = {"data/na", "data/io", "doc"};

TEST(MapsOutput, OutputDirectoryAndExitStatus)
{
    ScratchDir dir;
    std::string nc = MakeNetcdf(dir.path(), "source", FixtureCdl(10));
    WriteText(dir / "file", "a file\n");
    struct Case {
        const char *name;
        std::vector<std::string> args;
        int status;
        const char *message;     /* in standard error, or "" */
        const char *made;        /* a map that must exist after, or "" */
    } cases[] = {
        {"missing, with parents", {"-o", dir / "new/a/b"}, 0, "", "new/a/b"},
        {"a file", {"-o", dir / "file"}, 1, "/file: not a directory", ""},
        {"below a file",
         {"-o", dir / "file/x"},
         1,
         "/file/x: cannot make the output directory: ",
         ""},
        {"empty", {"-o", ""}, 2, "--output wants a directory", ""},
        {"bad option value",
         {"--fill", "x", "-o", dir / "u"},
         2,
         "--fill wants a whole number",
         ""},
        {"no source", {"-o", dir / "u"}, 2, "no source file given", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"-q", "--regions", "na"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        if (std::string(c.name) != "no source") {
            args.push_back(nc);
        }
        std::vector<std::string> argv{MAPS_TOOL};
        argv.insert(argv.end(), args.begin(), args.end());
        RunResult r = RunCommand(argv, dir.path(), "umask 027;");
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (*c.made) {
            std::string top = dir / c.made;
            EXPECT_TRUE(fs::is_regular_file(MapPath(top, "na", 0)));
            /* Made as a plain create would make them under the umask. */
            auto perms = [](const std::string &p) {
                return fs::status(p).permissions() & fs::perms::all;
            };
            using P = fs::perms;
            EXPECT_EQ(perms(top), P::owner_all | P::group_read | P::group_exec);
            EXPECT_EQ(perms(top + "/data/na"),
                      P::owner_all | P::group_read | P::group_exec);
            EXPECT_EQ(perms(MapPath(top, "na", 0)),
                      P::owner_read | P::owner_write | P::group_read);
            EXPECT_EQ(perms(top + "/doc/dataset.txt"),
                      P::owner_read | P::owner_write | P::group_read);
            ExpectClean(top, {"data/na", "doc"});
        }
    }
    EXPECT_EQ(ReadText(dir / "file"), "a file\n");
    EXPECT_FALSE(fs::exists(dir / "u"));

    /* A failed run into a missing directory leaves none of it. */
    WriteText(dir / "bad.nc", "not netCDF\n");
    RunResult r = RunTool({"-o", dir / "made/x", dir / "bad.nc"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(dir / "made"));
}

TEST(MapsOutput, DatasetFileNamesTheDataSetOnOneLineEach)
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
         {},
         "title: \npublisher: PSL\nyears: 1991-2020\n"},
        {"one year, no publisher",
         ""
         ":time_coverage_start = \"1995-01-15\" ;\n"
         ":time_coverage_end = \"1995-12-15\" ;\n",
         {},
         "title: \npublisher: \nyears: 1995\n"},
        {"the command line before the source",
         ":title = \"the file's title\" ;\n:institution = \"X\" ;\n",
         {"--title", "My title", "--publisher", "Me"},
         "title: My title\npublisher: Me\nyears: \n"},
        {"line breaks, tabs and controls become one blank",
         ":title = \"  two\\nlines\\r\\n\\tand a\\033tab  \" ;\n",
         {},
         "title: two lines and a tab\npublisher: \nyears: \n"},
        {"UTF-8 kept, Latin-1 made UTF-8",
         ":institution = \"M\\303\\251t\\351o\" ;\n",
         {},
         "title: \npublisher: M\xC3\xA9t\xC3\xA9o\nyears: \n"},
        {"an overlong title cut at a word",
         ":title = \"" + long500 + "\" ;\n",
         {},
         "title: " + long500.substr(0, 489) + "...\npublisher: \nyears: \n"},
        {"coverage that is not a date",
         ":time_coverage_start = \"unknown\" ;\n"
         ":time_coverage_end = \"2000\" ;\n",
         {},
         "title: \npublisher: \nyears: \n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        std::string nc = MakeNetcdf(dir.path(), "source",
                                    FixtureCdl(10, c.globals));
        std::vector<std::string> args{"-q", "--regions", "io", "-o",
                                      dir.path()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(nc);
        RunResult r = RunTool(args, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadText(dir / "doc/dataset.txt"), c.want);
        if (!c.args.empty()) {
            EXPECT_NE(ReadText(dir / "doc/metadata.met")
                          .find("Me, as the command line names it"),
                      std::string::npos);
        }
    }
}

TEST(MapsOutput, WarnsOfRegionsMostlyWithoutData)
{
    struct Case {
        const char *name;
        std::string cdl;
        bool warns;
    } cases[] = {
        {"the whole globe", FixtureCdl(10), false},
        {"a small box inside the region", FixtureCdl(10, "", 0, 8, 300, 308),
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        std::string nc = MakeNetcdf(dir.path(), "source", c.cdl);
        RunResult r = RunTool({"-q", "--regions", "na", "-o", dir.path(), nc},
                              dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        bool warned = r.err.find("warning: region na (North Atlantic Ocean) "
                                 "is 9")
                != std::string::npos
            && r.err.find("% without data") != std::string::npos;
        EXPECT_EQ(warned, c.warns) << r.err;
    }
}

/*
 * The sets the commit tests compare against: old (field 10) and new
 * (field 20), each made whole by an uninterrupted run.
 */
struct Sets {
    ScratchDir dir;
    std::string oldSource, newSource;
    std::map<std::string, std::map<std::string, std::string>> oldFiles, newFiles;

    Sets() {
        oldSource = MakeNetcdf(dir.path(), "old", FixtureCdl(10));
        newSource = MakeNetcdf(dir.path(), "new", FixtureCdl(20));
        for (auto [source, files] : {std::pair{&oldSource, &oldFiles},
                                     std::pair{&newSource, &newFiles}}) {
            std::string top = *source + ".set";
            RunResult r = RunTool(Args(top, *source), dir.path());
            EXPECT_EQ(r.status, 0) << r.err;
            for (const std::string &u : kUnits) {
                (*files)[u] = UnitFiles(top + "/" + u);
            }
        }
    }
    static std::vector<std::string> Args(const std::string &top,
                                         const std::string &source) {
        return {"-q", "--regions", "na,io", "-o", top, source};
    }
    /* Which whole set a unit of `top` holds: "old", "new" or "mixed". */
    std::string Holds(const std::string &top, const std::string &unit) const {
        std::map<std::string, std::string> files = UnitFiles(top + "/" + unit);
        return files == oldFiles.at(unit) ? "old"
            : files == newFiles.at(unit) ? "new" : "mixed";
    }
    /* Makes `top` hold the old set: as an older version wrote it (plain
     * directories, see MakePlain) or as this one does, run in `cwd`. */
    void MakeOld(const std::string &top, bool plain,
                 const std::string &cwd) const {
        if (plain) {
            MakePlain(top);
        } else {
            ASSERT_EQ(RunTool(Args(top, oldSource), cwd).status, 0);
        }
    }
    /* Makes `top` hold the old set as an older version wrote it: plain
     * directories, with a temporary file that a killed run left. */
    void MakePlain(const std::string &top) const {
        for (const std::string &u : kUnits) {
            fs::create_directories(top + "/" + u);
            for (const auto &[name, text] : oldFiles.at(u)) {
                WriteText(top + "/" + u + "/" + name, text);
            }
        }
        WriteText(top + "/data/na/.m_janna.gif.Ab12Cd", "half a map");
    }
};

TEST(MapsOutput, SignalsRemoveWhatTheRunStaged)
{
    Sets sets;
    struct Case {
        const char *point;    /* "maps": while writing; "locked": before reading */
        int sig;
    } cases[] = {
        {"maps", SIGHUP},  {"maps", SIGINT},   {"maps", SIGPIPE},
        {"maps", SIGTERM}, {"locked", SIGINT}, {"locked", SIGTERM},
    };
    for (const Case &c : cases) {
        int sig = c.sig;
        SCOPED_TRACE(std::string(c.point) + ", " + strsignal(sig));
        ScratchDir dir;
        std::string top = dir / "set";
        ASSERT_EQ(RunTool(Sets::Args(top, sets.oldSource), dir.path()).status,
                  0);
        std::vector<std::string> before = SetEntries(top);
        pid_t pid = Spawn(Sets::Args(top, sets.newSource),
                          std::string(c.point) + ":stop", dir.path(), "run");
        ASSERT_TRUE(WaitStopped(pid));
        kill(pid, sig);
        kill(pid, SIGCONT);
        Ending e = WaitEnd(pid);
        EXPECT_EQ(e.signal, sig) << "status " << e.status;
        if (std::string(c.point) == "maps") {
            EXPECT_NE(ReadText(dir / "run.err")
                          .find(std::string("interrupted by SIG")
                                + sigabbrev_np(sig)),
                      std::string::npos);
        }
        EXPECT_EQ(SetEntries(top), before) << "lock file and staging gone";
        for (const std::string &u : kUnits) {
            EXPECT_EQ(sets.Holds(top, u), "old") << u;
        }
    }

    /* Standard output a pipe that nobody reads, as after "| head". */
    ScratchDir dir;
    std::string top = dir / "set";
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    close(pipeFds[0]);
    pid_t pid = Spawn({"--regions", "na,io", "-o", top, sets.newSource}, "",
                      dir.path(), "run", pipeFds[1]);
    close(pipeFds[1]);
    Ending e = WaitEnd(pid);
    EXPECT_EQ(e.signal, SIGPIPE) << "status " << e.status;
    EXPECT_FALSE(fs::exists(top)) << "made in the run: nothing stays";
}

TEST(MapsOutput, KillDuringTheCommitLeavesEachUnitWhole)
{
    Sets sets;
    struct Case {
        bool plain;     /* the old set as an older version wrote it */
        int switched;   /* units switched when the kill comes */
    } cases[] = {
        {false, 0}, {false, 1}, {false, 2}, {false, 3}, {true, 1}, {true, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.plain ? "plain" : "linked") + " set, "
                     + std::to_string(c.switched) + " units switched");
        ScratchDir dir;
        std::string top = dir / "set";
        ASSERT_NO_FATAL_FAILURE(sets.MakeOld(top, c.plain, dir.path()));
        Ending e = RunAt(Sets::Args(top, sets.newSource),
                         "commit-" + std::to_string(c.switched) + ":kill",
                         dir.path());
        ASSERT_EQ(e.signal, SIGKILL);
        for (size_t k = 0; k < kUnits.size(); k++) {
            EXPECT_EQ(sets.Holds(top, kUnits[k]),
                      static_cast<int>(k) < c.switched ? "new" : "old")
                << kUnits[k];
        }

        /* The next run puts its set in place and removes the rest. */
        RunResult r = RunTool(Sets::Args(top, sets.oldSource), dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        for (const std::string &u : kUnits) {
            EXPECT_EQ(sets.Holds(top, u), "old") << u;
        }
        ExpectClean(top, kUnits);
    }
}

TEST(MapsOutput, SecondRunIsRefusedWhileTheFirstWrites)
{
    Sets sets;
    ScratchDir dir;
    std::string top = dir / "set";
    ASSERT_EQ(RunTool(Sets::Args(top, sets.oldSource), dir.path()).status, 0);
    pid_t first = Spawn(Sets::Args(top, sets.newSource), "maps:stop",
                        dir.path(), "first");
    ASSERT_TRUE(WaitStopped(first));
    std::vector<std::string> during = SetEntries(top);

    RunResult second = RunTool(Sets::Args(top, sets.oldSource), dir.path());
    EXPECT_EQ(second.status, 3);
    EXPECT_NE(second.err.find(top + ": another marlume-maps run (process "
                              + std::to_string(first)
                              + ") is writing into "
                                "this directory"),
              std::string::npos)
        << second.err;
    EXPECT_EQ(SetEntries(top), during) << "the refused run changed nothing";

    kill(first, SIGCONT);
    Ending e = WaitEnd(first);
    EXPECT_EQ(e.status, 0);
    for (const std::string &u : kUnits) {
        EXPECT_EQ(sets.Holds(top, u), "new") << u;
    }
    ExpectClean(top, kUnits);
}

TEST(MapsOutput, FailedCommitTakesBackWhatItSwitched)
{
    Sets sets;
    struct Case {
        const char *name;
        bool plain;
        std::function<void(const std::string &)> meddle;   /* while stopped */
        const char *message;
    } cases[] = {
        {"a file put in the place of a unit", false,
         [](const std::string &top) {
        fs::remove(top + "/data/io");
        WriteText(top + "/data/io", "in the way\n");
    },
         "/data/io: cannot create directory: a file of that name is in "
         "the way"},
        {"a file put into a plain directory of an older run", true,
         [](const std::string &top) {
        WriteText(top + "/data/io/notes.txt", "mine\n");
    }, "/data/io: holds notes.txt, which marlume-maps did not write"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        std::string top = dir / "set";
        ASSERT_NO_FATAL_FAILURE(sets.MakeOld(top, c.plain, dir.path()));
        pid_t pid = Spawn(Sets::Args(top, sets.newSource), "commit-1:stop",
                          dir.path(), "run");
        ASSERT_TRUE(WaitStopped(pid));
        EXPECT_EQ(sets.Holds(top, "data/na"), "new");
        c.meddle(top);
        std::vector<std::string> before = SetEntries(top);
        kill(pid, SIGCONT);
        Ending e = WaitEnd(pid);
        EXPECT_EQ(e.status, 1);
        EXPECT_NE(ReadText(dir / "run.err").find(c.message), std::string::npos)
            << ReadText(dir / "run.err");
        EXPECT_EQ(sets.Holds(top, "data/na"), "old");
        EXPECT_EQ(sets.Holds(top, "doc"), "old");
        std::vector<std::string> after = SetEntries(top);
        EXPECT_LT(after.size(), before.size()) << "the new versions are gone";
        for (const std::string &entry : after) {
            EXPECT_EQ(entry.find(std::to_string(pid)), std::string::npos)
                << entry;
        }
    }

    /* Refused at once, before any map is made; only the temporary file
     * of the killed older run goes, as in every run. */
    ScratchDir dir;
    std::string top = dir / "set";
    sets.MakePlain(top);
    WriteText(top + "/doc/notes.txt", "mine\n");
    std::vector<std::string> before = FilesBelow(top);
    before.erase(
        std::find(before.begin(), before.end(), "data/na/.m_janna.gif.Ab12Cd"));
    RunResult r = RunTool(Sets::Args(top, sets.newSource), dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(top + "/doc: holds notes.txt"), std::string::npos)
        << r.err;
    EXPECT_EQ(FilesBelow(top), before);
}

TEST(MapsOutput, ReplacesThePlainDirectoriesOfAnOlderRun)
{
    Sets sets;
    ScratchDir dir;
    std::string top = dir / "set";
    sets.MakePlain(top);
    RunResult r = RunTool(Sets::Args(top, sets.newSource), dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string &u : kUnits) {
        EXPECT_TRUE(fs::is_symlink(top + "/" + u)) << u;
        EXPECT_EQ(sets.Holds(top, u), "new") << u;
    }
    ExpectClean(top, kUnits);
}

} // namespace
} // namespace mapstest

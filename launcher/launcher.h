/*
 * launcher.h --
 *
 *	Public names of the launcher: process start-up, the interpreter it
 *	creates and the message-box command.
 */

#ifndef MARLUME_LAUNCHER_H
#define MARLUME_LAUNCHER_H

#include <tcl.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The interpreter, from the moment start-up has made it; never cleared. */
extern Tcl_Interp *Et_Interp;

/* The program's own command-line options and the words left after them. */
typedef struct Et_Options {
    const char *dataDir;	/* --data DIR, or NULL. */
    const char *region;		/* --region CODE, or NULL. */
    int zoom;			/* --zoom N (1 to 4), or 0. */
    const char *compareDir;	/* --compare DIR, or NULL. */
    int argc;			/* The words left, argv[0] first. */
    char **argv;
} Et_Options;

int Et_Init(int argc, char **argv);
int Et_ParseOptions(int argc, char **argv, Et_Options *opts);
int Et_SetCommandLine(Tcl_Interp *interp, const Et_Options *opts);
void Et_ComposeCacheInit(void);

/* The process's set-up, one form per platform (startup_unix.cc,
 * startup_win.cc). */
void Et_ProcessInit(int *argcPtr, char ***argvPtr);
void Et_ProcessStart(void);
void Et_SetEnv(const char *name, const char *value);
void Et_PlatformInterpInit(Tcl_Interp *interp, const char *tclLibrary);

/* The places the --help text names, one form per platform
 * (helpplaces_unix.cc, helpplaces_win.cc). */
extern const char Et_HelpCachePlace[];
extern const char Et_HelpSetPlaces[];
void Et_DeferTtk(void);
void Et_DeferTkLibraries(void);
void Et_RegisterModules(Tcl_Interp *interp);
const char *Et_LauncherScript(const char *name, int *sizePtr);
void Et_StandInFor(const char *dir, const char *name, const char *fullName,
	const char *standIn);
void Et_TestDriverInit(Tcl_Interp *interp);
int Et_MessageBox(ClientData clientData, Tcl_Interp *interp, int argc,
	const char *argv[]);

#ifdef __cplusplus
}
#endif

#endif /* MARLUME_LAUNCHER_H */

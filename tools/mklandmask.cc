/*
 * mklandmask.cc --
 *
 *	The build step that makes marlume-maps' default land mask: reads a
 *	relief grid (the ETOPO5 relief of ferret-datasets), takes land
 *	where the relief is above 0, and writes the mask in the compact
 *	form of EncodeLandMask, under a temporary name renamed once
 *	complete.
 *
 *	Usage: mklandmask RELIEF.nc OUTPUT
 */

#include "input/input.h"

#include <cstdio>
#include <string>

/*
 *----------------------------------------------------------------------
 *
 * main --
 *
 *	Makes the land mask OUTPUT from the relief grid RELIEF.nc.
 *
 * Results:
 *	0 when the mask was written; 1 after a message on a failure; 2
 *	for a wrong command line.
 *
 * Side effects:
 *	Writes OUTPUT (and OUTPUT.tmp meanwhile).
 *
 *----------------------------------------------------------------------
 */

int
main(int argc, char **argv)
{
    if (argc != 3) {
	std::fprintf(stderr, "usage: mklandmask RELIEF.nc OUTPUT\n");
	return 2;
    }
    maps::ReliefMask mask;
    std::string err;
    if (!maps::ReadRelief(argv[1], "", &mask, &err)) {
	std::fprintf(stderr, "mklandmask: %s\n", err.c_str());
	return 1;
    }
    std::string data = maps::EncodeLandMask(mask);
    std::string tmp = std::string(argv[2]) + ".tmp";
    FILE *f = std::fopen(tmp.c_str(), "wb");
    bool ok = f && std::fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = f && std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), argv[2]) != 0) {
	std::perror(("mklandmask: " + std::string(argv[2])).c_str());
	std::remove(tmp.c_str());
	return 1;
    }
    return 0;
}

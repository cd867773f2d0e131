/*
 * setdirs.h --
 *
 *	What staging.cc and journal.cc share inside the output stage: the
 *	names runs give the versions of a unit, the files a unit holds, the
 *	switch of a unit's link, and the syncs that make each step durable.
 *	Every call works through directory descriptors (openat, renameat2,
 *	fstatat, unlinkat, symlinkat, readlinkat, all without following a
 *	link at the last component), never through a path, so that a path
 *	of the set swapped during a run cannot turn the work to another
 *	directory.
 */

#ifndef MARLUME_MAPS_OUTPUT_SETDIRS_H
#define MARLUME_MAPS_OUTPUT_SETDIRS_H

#include "output/output.h"

#include <string>
#include <string_view>
#include <vector>

namespace maps {

bool IsStamp(std::string_view s);
bool IsVersionOf(std::string_view name, const std::string &base);
bool IsJournalTemporary(std::string_view name);
std::vector<std::string> UnitFiles(const std::string &unitName);
bool ListDirAt(int dirFd, const std::string &name,
	std::vector<std::string> *names);
std::string LinkTargetAt(int dirFd, const std::string &name);
void RemoveVersionAt(int dirFd, const std::string &name,
	const std::string &unitName, const std::string &shown,
	std::vector<std::string> *warnings);
bool SwitchLinkAt(int dirFd, const std::string &base,
	const std::string &version, const std::string &aside, UnitWas was,
	const std::string &shown, std::string *err);
bool UnswitchAt(int dirFd, const std::string &base, const std::string &version,
	const std::string &aside, UnitWas was, const std::string &oldTarget);
bool SwitchedWithoutVersion(int dirFd, const std::string &base,
	const std::string &version);
bool SyncDir(int dirFd, const std::string &shown, std::string *err);
bool SyncFilesIn(int dirFd, const std::string &shown, std::string *err);
bool WriteJournal(int topFd, const std::string &top, const std::string &stamp,
	const std::vector<std::pair<std::string, std::string>> &entries,
	std::string *err);
bool RemoveJournal(int topFd, const std::string &top, std::string *err);

} // namespace maps

#endif /* MARLUME_MAPS_OUTPUT_SETDIRS_H */

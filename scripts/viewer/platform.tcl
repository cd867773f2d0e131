# platform.tcl --
#
#	What the viewer does differently on Linux and on Windows: where the
#	user's own sets and the cache of converted sets are, where an
#	installed set lies from the executable, how the executable is found,
#	and how a file is opened for reading. One definition of each per
#	platform, chosen by tcl_platform(platform) when this part is
#	sourced (first of the parts, so that the others use them). Needs no
#	Tk.
#
#	On Linux the user's sets are under $XDG_DATA_HOME/marlume and the
#	cache under $XDG_CACHE_HOME/marlume/sets (~/.local/share/marlume and
#	~/.cache/marlume/sets when those are unset, empty or relative); an
#	installed set is ../share/marlume from the executable. On Windows
#	both are under %LOCALAPPDATA%\marlume (the cache in its sets
#	folder), and the set unpacked with the program lies beside
#	marlume.exe.
#
#	Procedures:
#	    platform_user_tops		the user's own set directories
#	    platform_cache_dir		the directory of the cached sets
#	    platform_installed_top exe	the installed set's directory
#	    platform_executable		the running program's real path
#	    platform_read_access	the access of open for a checked read
#	    platform_program name	a program's file name

namespace eval ::viewer::platform {}

switch -- $tcl_platform(platform) {
    windows {
	# platform_local_appdata --
	#	Returns %LOCALAPPDATA% as a Tcl path, or the empty string when
	#	it is unset or not absolute.
	#
	# Arguments:
	#	None.

	proc platform_local_appdata {} {
	    global env
	    if {[info exists env(LOCALAPPDATA)]
		    && [file pathtype $env(LOCALAPPDATA)] eq "absolute"} {
		return [file normalize $env(LOCALAPPDATA)]
	    }
	    return ""
	}

	# platform_user_tops --
	#	Returns the user's own set directories: %LOCALAPPDATA%\marlume,
	#	or none when LOCALAPPDATA is unset or relative.
	#
	# Arguments:
	#	None.

	proc platform_user_tops {} {
	    set base [platform_local_appdata]
	    return [expr {$base eq "" ? {} : [list [file join $base marlume]]}]
	}

	# platform_cache_dir --
	#	Returns the directory of the cached sets:
	#	%LOCALAPPDATA%\marlume\sets, else the temporary folder's
	#	marlume\sets.
	#
	# Arguments:
	#	None.

	proc platform_cache_dir {} {
	    global env
	    set base [platform_local_appdata]
	    if {$base eq "" && [info exists env(TEMP)]} {
		set base [file normalize $env(TEMP)]
	    }
	    return [file join $base marlume sets]
	}

	# platform_installed_top --
	#	Returns the directory of the set that came with the program:
	#	the executable's own directory (the zip holds marlume.exe,
	#	data and doc side by side).
	#
	# Arguments:
	#	exe -		the executable's path.

	proc platform_installed_top {exe} {
	    return [file dirname $exe]
	}

	# platform_executable --
	#	Returns the running program's path, which Tcl takes from
	#	GetModuleFileNameW.
	#
	# Arguments:
	#	None.

	proc platform_executable {} {
	    return [info nameofexecutable]
	}

	# platform_read_access --
	#	Returns the access list of open for reading a checked file:
	#	read only (Windows has no non-blocking open, and its files
	#	never block a read).
	#
	# Arguments:
	#	None.

	proc platform_read_access {} {
	    return RDONLY
	}

	# platform_program --
	#	Returns the file name of the program name: name.exe.
	#
	# Arguments:
	#	name -		the program's name.

	proc platform_program {name} {
	    return $name.exe
	}
    }
    default {
	# platform_user_tops --
	#	Returns the user's own set directories: $XDG_DATA_HOME/marlume,
	#	or ~/.local/share/marlume when that is unset, empty or
	#	relative; none without a home.
	#
	# Arguments:
	#	None.

	proc platform_user_tops {} {
	    global env
	    if {[info exists env(XDG_DATA_HOME)]
		    && [file pathtype $env(XDG_DATA_HOME)] eq "absolute"} {
		return [list [file join $env(XDG_DATA_HOME) marlume]]
	    } elseif {[info exists env(HOME)] && $env(HOME) ne ""} {
		return [list [file join $env(HOME) .local share marlume]]
	    }
	    return {}
	}

	# platform_cache_dir --
	#	Returns the directory of the cached sets:
	#	$XDG_CACHE_HOME/marlume/sets, or ~/.cache/marlume/sets when
	#	that is unset, empty or relative.
	#
	# Arguments:
	#	None.

	proc platform_cache_dir {} {
	    global env
	    if {[info exists env(XDG_CACHE_HOME)]
		    && [file pathtype $env(XDG_CACHE_HOME)] eq "absolute"} {
		return [file join $env(XDG_CACHE_HOME) marlume sets]
	    }
	    return [file join $env(HOME) .cache marlume sets]
	}

	# platform_installed_top --
	#	Returns the directory of the installed set: ../share/marlume
	#	from the executable's directory.
	#
	# Arguments:
	#	exe -		the executable's real path.

	proc platform_installed_top {exe} {
	    return [file normalize \
		    [file join [file dirname $exe] .. share marlume]]
	}

	# platform_executable --
	#	Returns the real path of the running executable, symbolic
	#	links resolved (so that a link in a bin directory finds the
	#	installed tree), or Tcl's idea of it where the system does not
	#	tell.
	#
	# Arguments:
	#	None.

	proc platform_executable {} {
	    if {![catch {file readlink /proc/self/exe} exe]
		    && [file exists $exe]} {
		return $exe
	    }
	    return [info nameofexecutable]
	}

	# platform_read_access --
	#	Returns the access list of open for reading a checked file:
	#	read only and without blocking, so that a file replaced by a
	#	FIFO cannot stall the program.
	#
	# Arguments:
	#	None.

	proc platform_read_access {} {
	    return {RDONLY NONBLOCK}
	}

	# platform_program --
	#	Returns the file name of the program name: name itself.
	#
	# Arguments:
	#	name -		the program's name.

	proc platform_program {name} {
	    return $name
	}
    }
}

# open.tcl --
#
#	Opening a netCDF file straight away: "marlume FILE.nc [marlume-maps
#	options]" converts the file into a map set with the map converter,
#	run as a child process, and then shows that set as --data would. The
#	sets are kept in a cache ($XDG_CACHE_HOME/marlume/sets, by default
#	~/.cache/marlume/sets), one directory per file and options, so that
#	opening the same file again is instant; the oldest sets go once the
#	cache passes cache_limit, and the whole cache may be deleted at any
#	time. While the converter runs, a small window shows its output with
#	a Cancel button; a file it refuses is reported in a message box.
#
#	Procedures that need no Tk (the model):
#	    open_cache_dir		the directory of the cached sets
#	    open_set_key path options	the key of a file's set
#	    open_converter		the path of marlume-maps, or ""
#	    open_cache_trim keep	removes the oldest sets past the limit
#	Procedures of the views:
#	    open_argv			opens the file named first in argv
#	    open_source path options	converts a file, or takes its set
#	    open_convert path options dir  runs the converter, with progress
#	    open_read chan		takes the converter's output
#	    open_cancel			Cancel: stops the converter
#
#	State: sets the global option_data (the set to show) and reads argv;
#	the namespace ::viewer::open:
#	    cache_limit	the most bytes the cached sets may hold
#	    marker	the file that marks a set as complete
#	    output	the converter's output so far
#	    pid		the converter's process id while it runs
#	    line	the last line of its output, shown in .convert
#	    status	its end: "" while it runs ("cancelling" once Cancel
#			is pressed), then "done", "cancelled" or "failed"

namespace eval ::viewer::open {
    variable cache_limit [expr {2 * 1024 * 1024 * 1024}]
    variable marker .marlume-set
    variable output ""
    variable pid ""
    variable status ""
    variable line ""
}

# open_cache_dir --
#	Returns the directory that holds the cached sets (platform_cache_dir):
#	$XDG_CACHE_HOME/marlume/sets, or ~/.cache/marlume/sets when that is
#	unset, empty or relative; %LOCALAPPDATA%\marlume\sets on Windows.
#
# Arguments:
#	None.

proc open_cache_dir {} {
    return [platform_cache_dir]
}

# open_set_key --
#	Returns the key of the set made from a file with options: 16 hex
#	digits computed from the file's absolute path, its size, its
#	modification time and the options, so that a changed file or other
#	options make another set. Raises an error when the file cannot be
#	looked at.
#
# Arguments:
#	path -		the file.
#	options -	the converter's options, a list.

proc open_set_key {path options} {
    file stat $path st
    set text [list [file normalize $path] $st(size) $st(mtime) $options]
    set bytes [encoding convertto utf-8 $text]
    return [format %08x%08x [zlib crc32 $bytes] [zlib adler32 $bytes]]
}

# open_converter --
#	Returns the path of the map converter: marlume-maps (marlume-maps.exe
#	on Windows) beside the running program (its real path), else the
#	first on PATH; the empty string when there is none.
#
# Arguments:
#	None.

proc open_converter {} {
    set beside [file join [file dirname [executable_path]] \
	    [platform_program marlume-maps]]
    if {[file executable $beside] && [file isfile $beside]} {
	return $beside
    }
    set found [auto_execok marlume-maps]
    return [expr {$found eq "" ? "" : [lindex $found 0]}]
}

# open_cache_trim --
#	Removes the oldest cached sets (by the time they were made) until
#	the cache holds at most cache_limit bytes; the set in use stays.
#	Directories that are no complete set (a run that did not end) go
#	first.
#
# Arguments:
#	keep -		the directory of the set in use.

proc open_cache_trim {keep} {
    variable ::viewer::open::cache_limit
    variable ::viewer::open::marker
    set sets {}
    set total 0
    foreach dir [glob -nocomplain -type d -directory [open_cache_dir] *] {
	set size [open_tree_size $dir]
	incr total $size
	set stamp [file join $dir $marker]
	set made [expr {[file exists $stamp] ? [file mtime $stamp] : 0}]
	lappend sets [list $made $dir $size]
    }
    foreach entry [lsort -integer -index 0 $sets] {
	if {$total <= $cache_limit} {
	    break
	}
	lassign $entry made dir size
	if {[file normalize $dir] eq [file normalize $keep]} {
	    continue
	}
	file delete -force $dir
	incr total -$size
    }
}

# open_tree_size --
#	Returns the bytes of the files under a directory, links not
#	followed.
#
# Arguments:
#	dir -		the directory.

proc open_tree_size {dir} {
    set total 0
    foreach path [glob -nocomplain -directory $dir * .*] {
	if {[file tail $path] in {. ..}} {
	    continue
	}
	file lstat $path st
	if {$st(type) eq "directory"} {
	    incr total [open_tree_size $path]
	} else {
	    incr total $st(size)
	}
    }
    return $total
}

# open_argv --
#	When the first word of argv names a regular file, opens it (see
#	open_source) with the words after it as the converter's options;
#	does nothing otherwise. Ends the program when the file cannot be
#	opened (status 1) or the conversion is cancelled (status 0).
#
# Arguments:
#	None.

proc open_argv {} {
    global argv
    if {![info exists argv] || [llength $argv] == 0
	    || ![file isfile [lindex $argv 0]]} {
	return
    }
    open_source [lindex $argv 0] [lrange $argv 1 end]
}

# open_source --
#	Shows the set made from a file: takes it from the cache when it is
#	there, else converts the file into it. Sets option_data to the set.
#	A refused file is reported in a message box and ends the program.
#
# Arguments:
#	path -		the netCDF file.
#	options -	the converter's options, a list.

proc open_source {path options} {
    global option_data
    variable ::viewer::open::marker
    if {[catch {open_set_key $path $options} key]} {
	open_failed $path "The file cannot be read: $key"
    }
    set dir [file join [open_cache_dir] $key]
    if {![file exists [file join $dir $marker]]} {
	file delete -force $dir
	set converter [open_converter]
	if {$converter eq ""} {
	    open_failed $path "The map converter marlume-maps was found\
		    neither beside [executable_path] nor on PATH."
	}
	file mkdir [file dirname $dir]
	set status [open_convert $converter $path $options $dir]
	variable ::viewer::open::output
	if {$status eq "cancelled"} {
	    file delete -force $dir
	    exit 0
	}
	if {$status ne "done"} {
	    file delete -force $dir
	    open_failed $path [string trim $output]
	}
	close [open [file join $dir $marker] w]
	catch {open_cache_trim $dir}
    }
    set option_data $dir
}

# open_failed --
#	Reports a file that cannot be opened in a message box and ends the
#	program with status 1.
#
# Arguments:
#	path -		the file.
#	message -	why, as the converter or the system says it.

proc open_failed {path message} {
    catch {destroy .convert}
    wm withdraw .
    tk_messageBox -icon error -type ok -title "Marlume: cannot open file" \
	    -message "$path could not be made into maps.\n\n$message"
    exit 1
}

# open_convert --
#	Runs the converter on a file into a directory, with its options,
#	showing its output in the window .convert with a Cancel button,
#	and waits until it ends. The converter is a child process started
#	with its arguments as a list (no shell); its standard output and
#	error are read as they come.
#
#	Returns "done" when it made the set, "cancelled" after Cancel (the
#	converter is stopped and cleans up after itself), else "failed",
#	its output in ::viewer::open::output.
#
# Arguments:
#	converter -	the path of marlume-maps.
#	path -		the file.
#	options -	the converter's options, a list.
#	dir -		the set's directory.

proc open_convert {converter path options dir} {
    variable ::viewer::open::output
    variable ::viewer::open::pid
    variable ::viewer::open::status
    set output ""
    set status ""
    set command [list $converter {*}$options -o $dir -- $path]
    if {[catch {open |[concat $command [list 2>@1]] r} chan]} {
	set status failed
	set output $chan
	return $status
    }
    set pid [pid $chan]
    fconfigure $chan -blocking false -buffering line

    toplevel .convert
    wm title .convert "Marlume: converting"
    label .convert.file -text "Making maps of [file tail $path]..." \
	    -anchor w -justify left -wraplength 480
    label .convert.line -textvariable ::viewer::open::line -anchor w \
	    -justify left -wraplength 480 -font TkFixedFont
    button .convert.cancel -text Cancel -command open_cancel
    pack .convert.file .convert.line -side top -fill x -padx 8 -pady 4
    pack .convert.cancel -side bottom -padx 8 -pady 8
    wm protocol .convert WM_DELETE_WINDOW open_cancel
    set ::viewer::open::line ""

    fileevent $chan readable [list open_read $chan]
    while {$status in {"" cancelling}} {
	vwait ::viewer::open::status
    }
    destroy .convert
    return $status
}

# open_read --
#	Takes what the converter wrote: shows its last line, keeps the
#	whole output, and at its end closes the channel and sets status.
#
# Arguments:
#	chan -		the converter's output.

proc open_read {chan} {
    variable ::viewer::open::output
    variable ::viewer::open::status
    variable ::viewer::open::pid
    set data [read $chan]
    append output $data
    set lines [split [string trimright $output \n] \n]
    set ::viewer::open::line [string range [lindex $lines end] 0 200]
    if {![eof $chan]} {
	return
    }
    fconfigure $chan -blocking true
    set code 0
    if {[catch {close $chan} message options]} {
	set code 1
	set error [dict get $options -errorcode]
	if {[lindex $error 0] eq "CHILDKILLED"} {
	    set code -1
	}
    }
    set pid ""
    if {$status eq "cancelling"} {
	set status cancelled
    } elseif {$code == 0} {
	set status done
    } else {
	set status failed
    }
}

# open_cancel --
#	Cancel of the conversion window: asks the converter to stop
#	(SIGTERM, and SIGCONT in case it is stopped); it removes what it
#	made and ends, which ends the wait of open_convert.
#
# Arguments:
#	None.

proc open_cancel {} {
    variable ::viewer::open::pid
    variable ::viewer::open::status
    if {$pid eq "" || $status ne ""} {
	return
    }
    set status cancelling
    foreach p $pid {
	catch {exec kill -TERM $p}
	catch {exec kill -CONT $p}
    }
}

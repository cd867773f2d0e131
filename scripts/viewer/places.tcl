# places.tcl --
#
#	Where map sets are looked for, and what a set says about itself. A
#	place is the top directory of a set (maps in data/<code>, help files
#	and dataset.txt in doc) or the search relative to the working
#	directory; the places are tried in a fixed order, and the first
#	whose directories hold a region's maps serves that region, its help
#	files and its dataset.txt. A set given with --data is the only
#	place: a region it lacks is refused, not taken from elsewhere.
#	Needs no Tk.
#
#	Procedures:
#	    data_places			the places, in search order
#	    executable_path		the real path of the running program
#	    place_map_dirs place code	a place's directories for a region
#	    place_doc_dirs place	a place's directories for help files
#	    map_first_file code		the file that tells a region's maps
#	    map_search_dirs code	every directory searched for a region
#	    map_directories code	the directories that hold its maps
#	    region_place code		the place that serves a region
#	    help_directories		where the help files are looked for
#	    help_find name		the path of a help file, or ""
#	    dataset_path		the path of the set's dataset.txt
#	    dataset_read path		the keys of a dataset.txt
#	    dataset_value key default	one value of the set's dataset.txt
#	    set_updating top		whether a set is being updated
#	    dataset_updating		the same for the set of dataset_path
#	    map_set_top dir		the top directory of a region's maps
#	    region_dataset_name code	a region's dataset name in its set
#
#	State: reads the globals option_data (set by the launcher; this
#	file gives it and option_region an empty value where no launcher
#	did), region, count and month_label, and the namespace
#	::viewer::places:
#	    help_dirs	the directories of the working-directory search for
#			help files, in order
#	    dataset_file  the name of the file that describes a set
#	    journal_file  the name of the file that marks a set being updated

namespace eval ::viewer::places {
    variable help_dirs {doc ../doc .}
    # The set's own name and publisher: lines "title: ...", "publisher:
    # ...", "years: ..." in the doc directory.
    variable dataset_file dataset.txt
    # marlume-maps keeps its journal in the top directory of a set while it
    # switches the set's directories to a new run's, and a run killed
    # meanwhile leaves it there until the next run completes the update.
    variable journal_file .marlume-maps.journal
}

# The command-line options --data and --region, which the launcher sets
# (empty when not given, or when the script runs in another shell).
foreach name {option_data option_region} {
    if {![info exists $name]} {
	set $name ""
    }
}
unset name

# data_places --
#	Returns the places where map sets are looked for, in order, each as
#	a list of a kind and a path: "top" for the top directory of a set
#	(maps in path/data/<code>, help files in path/doc), "work" for the
#	search relative to the working directory (path "."). The places:
#	the working directory; $MARLUME_DATA; the user's own sets
#	(platform_user_tops: $XDG_DATA_HOME/marlume, ~/.local/share/marlume
#	when that is unset, empty or relative; %LOCALAPPDATA%\marlume on
#	Windows); the installed set (platform_installed_top:
#	../share/marlume from the executable's directory; on Windows the
#	executable's directory itself). With --data DIR,
#	that set alone: the user asked for it, and a region it lacks must
#	not show another set's maps under its name.
#
# Arguments:
#	None.

proc data_places {} {
    global option_data env
    if {$option_data ne ""} {
	return [list [list top $option_data]]
    }
    set places {}
    lappend places {work .}
    if {[info exists env(MARLUME_DATA)] && $env(MARLUME_DATA) ne ""} {
	lappend places [list top $env(MARLUME_DATA)]
    }
    foreach top [platform_user_tops] {
	lappend places [list top $top]
    }
    set exe [executable_path]
    if {$exe ne ""} {
	lappend places [list top [platform_installed_top $exe]]
    }
    return $places
}

# executable_path --
#	Returns the real path of the running executable (links resolved
#	where the system has them, platform_executable).
#
# Arguments:
#	None.

proc executable_path {} {
    return [platform_executable]
}

# place_map_dirs --
#	Returns the directories that a place offers for the maps of a
#	region, in order.
#
# Arguments:
#	place -		a place, as data_places gives it.
#	code -		the region code.

proc place_map_dirs {place code} {
    lassign $place kind path
    if {$kind eq "work"} {
	return [list data/$code ../data/$code $code]
    }
    return [list [file join $path data $code]]
}

# place_doc_dirs --
#	Returns the directories that a place offers for the help files and
#	dataset.txt, in order.
#
# Arguments:
#	place -		a place, as data_places gives it.

proc place_doc_dirs {place} {
    variable ::viewer::places::help_dirs
    lassign $place kind path
    if {$kind eq "work"} {
	return $help_dirs
    }
    return [list [file join $path doc]]
}

# map_first_file --
#	Returns the file name of a region's first month, whose presence
#	tells that a directory holds the region's maps.
#
# Arguments:
#	code -		the region code.

proc map_first_file {code} {
    global month_label
    return m_[string tolower [lindex $month_label 0]]$code.gif
}

# map_search_dirs --
#	Returns every directory in which the maps of a region are looked
#	for, in order.
#
# Arguments:
#	code -		the region code.

proc map_search_dirs {code} {
    set dirs {}
    foreach place [data_places] {
	lappend dirs {*}[place_map_dirs $place $code]
    }
    return $dirs
}

# map_directories --
#	Returns the directories that hold the maps of a region (a directory
#	with the first month's file in it), in search order: the first of
#	them serves the maps. A directory that is a symbolic link
#	(marlume-maps switches a region to a new version by replacing its
#	link) is given as the link's target, read once, so that all twelve
#	maps come from one version even when a new one lands during the
#	load.
#
# Arguments:
#	code -		the region code.

proc map_directories {code} {
    set first [map_first_file $code]
    set dirs {}
    foreach d [map_search_dirs $code] {
	if {[file isdirectory $d] && [file exists [file join $d $first]]} {
	    if {[file type $d] eq "link"
		    && ![catch {file readlink $d} target]} {
		set d [file join [file dirname $d] $target]
	    }
	    lappend dirs $d
	}
    }
    return $dirs
}

# region_place --
#	Returns the place (see data_places) whose directories serve the
#	maps of a region, or the empty string when none holds them.
#
# Arguments:
#	code -		the region code.

proc region_place {code} {
    set first [map_first_file $code]
    foreach place [data_places] {
	foreach d [place_map_dirs $place $code] {
	    if {[file isdirectory $d] && [file exists [file join $d $first]]} {
		return $place
	    }
	}
    }
    return ""
}

# help_directories --
#	Returns the directories in which the help files are looked for, in
#	order: those of the place that serves the region shown (see
#	data_places), or the working-directory search before a load.
#
# Arguments:
#	None.

proc help_directories {} {
    global region count
    variable ::viewer::places::help_dirs
    if {$count > 0 && [info exists region] && $region ne ""} {
	set place [region_place $region]
	if {$place ne ""} {
	    return [place_doc_dirs $place]
	}
    }
    return $help_dirs
}

# help_find --
#	Returns the path of a help file in the first of the help
#	directories that holds it, or the empty string when none does.
#
# Arguments:
#	name -		the file's name.

proc help_find {name} {
    foreach dir [help_directories] {
	set path [file join $dir $name]
	if {[file exists $path]} {
	    return $path
	}
    }
    return ""
}

# dataset_path --
#	Returns the path of the set's dataset.txt, or the empty string when
#	there is none: once maps are loaded, the one beside their help
#	files; before (for the region dialog), the first found in the doc
#	directories of the places in search order, so that --data DIR and a
#	set in the working directory name themselves first.
#
# Arguments:
#	None.

proc dataset_path {} {
    global count
    variable ::viewer::places::dataset_file
    if {$count > 0} {
	return [help_find $dataset_file]
    }
    foreach place [data_places] {
	foreach dir [place_doc_dirs $place] {
	    set path [file join $dir $dataset_file]
	    if {[file exists $path]} {
		return $path
	    }
	}
    }
    return ""
}

# dataset_read --
#	Reads a dataset.txt: lines "key: value", of which title, publisher,
#	years and variable (what the maps show, when not the sea-surface
#	temperature) are kept; other lines and keys are ignored. Only the first
#	dataset_head bytes are considered, and of a longer file the line
#	they cut is left out; each line is split at its first colon with
#	string commands, so the time taken grows with the bytes considered
#	and no more. Returns a dictionary of the keys found. Raises an error
#	with the reason when the file is not a regular file, is over
#	dataset_limit, is not UTF-8 text, holds control characters or a
#	value of more than 200 characters: such a file is refused whole.
#
# Arguments:
#	path -		the file.

proc dataset_read {path} {
    variable ::viewer::files::dataset_limit
    variable ::viewer::files::dataset_head
    set bytes [read_checked $path $dataset_limit dataset.txt]
    if {[string length $bytes] > $dataset_head} {
	set bytes [string range $bytes 0 $dataset_head-1]
	set bytes [string range $bytes 0 [string last \n $bytes]]
    }
    set text [encoding convertfrom utf-8 $bytes]
    if {[encoding convertto utf-8 $text] ne $bytes} {
	error "is not UTF-8 text"
    }
    if {[regexp {[\x00-\x08\x0B\x0C\x0E-\x1F\x7F]} $text]} {
	error "holds control characters"
    }
    set info {}
    foreach line [split $text \n] {
	set colon [string first : $line]
	if {$colon < 0} {
	    continue
	}
	set key [string trim [string range $line 0 $colon-1]]
	if {$key ni {title publisher years variable}} {
	    continue
	}
	set value [string trim [string range $line $colon+1 end]]
	if {[string length $value] > 200} {
	    error "holds a value of more than 200 characters"
	}
	if {$value ne ""} {
	    dict set info $key $value
	}
    }
    return $info
}

# dataset_value --
#	Returns a value of the set's dataset.txt, or a default when the set
#	has no such file, the file is refused or it lacks the key.
#
# Arguments:
#	key -		title, publisher or years.
#	default -	the value to return instead.

proc dataset_value {key default} {
    set path [dataset_path]
    if {$path ne "" && ![catch {dataset_read $path} info]
	    && [dict exists $info $key]} {
	return [dict get $info $key]
    }
    return $default
}

# set_updating --
#	Returns 1 when the set whose top directory is top is being updated,
#	0 otherwise. While marlume-maps's journal is there, some regions and
#	the doc directory may come from the new run and the others from the
#	old one: from just before the first switch of an update to the last,
#	and after a run killed meanwhile until the next run into the set (or
#	marlume-maps --recover) completes it.
#
# Arguments:
#	top -		the set's top directory.

proc set_updating {top} {
    variable ::viewer::places::journal_file
    return [file exists [file join $top $journal_file]]
}

# dataset_updating --
#	Returns 1 when the set whose dataset.txt names the set (see
#	dataset_path) is being updated, 0 otherwise or when there is none.
#
# Arguments:
#	None.

proc dataset_updating {} {
    set path [dataset_path]
    if {$path eq ""} {
	return 0
    }
    # doc (or its version) and the set's top above it; links in the
    # path are resolved, so that the version's parent counts.
    return [set_updating [file dirname [file dirname [file normalize $path]]]]
}

# map_set_top --
#	Returns the top directory of the set that a directory of a region's
#	maps belongs to (data/<code>, or the version a link points at).
#
# Arguments:
#	dir -		the directory of the maps.

proc map_set_top {dir} {
    return [file dirname [file dirname [file normalize $dir]]]
}

# region_dataset_name --
#	Returns the dataset name of a region as its set describes it: the
#	region's name, then what the maps show, which is the second line of
#	the regions table unless the dataset.txt beside the region's maps
#	names another variable or level ("Temperature at 100 m").
#
# Arguments:
#	code -		the region code.

proc region_dataset_name {code} {
    global dsn
    variable ::viewer::places::dataset_file
    set name $dsn($code)
    set place [region_place $code]
    if {$place eq ""} {
	return $name
    }
    foreach dir [place_doc_dirs $place] {
	set path [file join $dir $dataset_file]
	if {[file exists $path]} {
	    if {![catch {dataset_read $path} info]
		    && [dict exists $info variable]} {
		set name "[lindex [split $name \n] 0]\n[dict get $info variable]"
	    }
	    break
	}
    }
    return $name
}

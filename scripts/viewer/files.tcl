# files.tcl --
#
#	Reading the files the viewer is given with care: what keeps a path
#	from being read as a regular file of bounded size, reading it
#	without blocking, and the walk of a GIF image's blocks that checks a
#	map or the legend before Tk decodes it. Needs no Tk.
#
#	Procedures:
#	    file_problem path limit what	why path cannot be read, or ""
#	    read_limited path limit what ?enc?	the content of a checked file
#	    read_checked path limit what ?enc?	both, raising the reason
#	    size_text bytes			a byte count for messages
#	    gif_screen data			the screen size a GIF declares
#	    gif_layout data			a GIF's screen and frames
#	    gif_frame data pos w h frame	one image of a GIF
#	    gif_skip_blocks data pos		past a GIF's sub-blocks
#	    map_problem data			why data is no map, or ""
#	    legend_problem data			why data is no legend, or ""
#
#	State: the namespace ::viewer::files:
#	    map_limit	the largest map file read, in bytes
#	    help_limit	the largest help file (text or legend) read
#	    dataset_limit  the largest dataset.txt read
#	    dataset_head  how many of its first bytes are considered
#	    legend_size	the largest legend image, in pixels a side

namespace eval ::viewer::files {
    # A 512 by 512 map is at most about 400 KB; anything far larger is
    # not a map, and reading it would only cost time and memory.
    variable map_limit [expr {2 * 1024 * 1024}]
    variable help_limit [expr {16 * 1024 * 1024}]
    variable dataset_limit 65536
    variable dataset_head 4096
    variable legend_size 4096
}

# file_problem --
#	Tells what keeps path from being read as a file of at most limit
#	bytes: missing, not a regular file once symbolic links are followed
#	(a FIFO or a device would block or never end), unreadable or too
#	large. Nothing is opened. Returns the empty string when nothing
#	does, else the reason ("is a FIFO, not a regular file").
#
# Arguments:
#	path -		the file.
#	limit -		the largest size allowed, in bytes.
#	what -		the kind of file, for the message ("a map").

proc file_problem {path limit what} {
    if {[catch {file stat $path st} message options]} {
	if {[lindex [dict get $options -errorcode] 1] eq "ENOENT"} {
	    return "does not exist"
	}
	return "cannot be read: [lindex [split $message :] end]"
    }
    set kinds {
	directory "a directory" fifo "a FIFO" characterSpecial
	"a character device" blockSpecial "a block device" socket "a socket"
    }
    set type $st(type)
    if {$type ne "file"} {
	set kind [expr {[dict exists $kinds $type] ? [dict get $kinds $type]
		: "a $type"}]
	return "is $kind, not a regular file"
    }
    if {![file readable $path]} {
	return "cannot be read"
    }
    if {$st(size) > $limit} {
	return "is $st(size) bytes, more than the [size_text $limit] allowed\
		for $what"
    }
    return ""
}

# size_text --
#	Writes a byte count for messages: in MiB or KiB when it is a whole
#	number of them.
#
# Arguments:
#	bytes -		the count.

proc size_text {bytes} {
    if {$bytes % 1048576 == 0} {
	return "[expr {$bytes / 1048576}] MiB"
    } elseif {$bytes % 1024 == 0} {
	return "[expr {$bytes / 1024}] KiB"
    }
    return "$bytes bytes"
}

# read_limited --
#	Reads the file path, which file_problem has passed, at most limit
#	bytes or characters of it. The file is opened as platform_read_access
#	says: on Linux without blocking, so that one replaced by a FIFO
#	meanwhile cannot stall the program; what it gives is then refused as
#	too long or as damaged by the caller.
#	Returns the content; raises an error with the reason ("cannot be
#	read: ...", "is more than ...").
#
# Arguments:
#	path -		the file.
#	limit -		the largest size allowed, in bytes.
#	what -		the kind of file, for the message.
#	encoding -	"binary" (the default) for bytes, else the encoding
#			of the text, the empty string for the system's.

proc read_limited {path limit what {encoding binary}} {
    if {[catch {open $path [platform_read_access]} f]} {
	error "cannot be read: [lindex [split $f :] end]"
    }
    try {
	fconfigure $f -blocking 0
	if {$encoding eq "binary"} {
	    fconfigure $f -translation binary
	} elseif {$encoding ne ""} {
	    fconfigure $f -encoding $encoding
	}
	set content [read $f [expr {$limit + 1}]]
    } on error message {
	error "cannot be read: [lindex [split $message :] end]"
    } finally {
	close $f
    }
    if {[string length $content] > $limit} {
	error "is more than the [size_text $limit] allowed for $what"
    }
    return $content
}

# read_checked --
#	Checks path with file_problem and reads it with read_limited.
#	Returns the content; raises an error whose message is the reason
#	when either refuses the file.
#
# Arguments:
#	path, limit, what, encoding -	as for read_limited.

proc read_checked {path limit what {encoding binary}} {
    set problem [file_problem $path $limit $what]
    if {$problem ne ""} {
	error $problem
    }
    return [read_limited $path $limit $what $encoding]
}

# gif_screen --
#	Returns the width and height of the screen that a GIF image
#	declares; raises an error when the data is not a GIF.
#
# Arguments:
#	data -		the bytes of the image.

proc gif_screen {data} {
    if {[string length $data] < 13
	    || ![binary scan $data a6susu signature width height]
	    || ($signature ne "GIF87a" && $signature ne "GIF89a")} {
	error "is not a GIF image"
    }
    return [list $width $height]
}

# gif_layout --
#	Walks a GIF image through its header, screen descriptor, colour
#	tables, extensions and image descriptors, and the sub-blocks of
#	each, up to the trailer. Returns the screen's width and height and
#	the list of frames, each {left top width height}. Raises an error
#	with the reason when the data is not a GIF, is truncated, or is
#	damaged (a frame outside the screen, a bad code size, a byte that
#	starts no block). Nothing is decoded, so a header that declares a
#	huge image costs nothing.
#
# Arguments:
#	data -		the bytes of the image.

proc gif_layout {data} {
    lassign [gif_screen $data] width height
    set n [string length $data]
    binary scan $data @10cu flags
    set pos 13
    if {$flags & 0x80} {
	incr pos [expr {3 << (($flags & 7) + 1)}]
    }
    set frames {}
    while 1 {
	if {$pos >= $n} {
	    error "is truncated: its $n bytes end before the GIF trailer"
	}
	binary scan $data @${pos}cu introducer
	incr pos
	if {$introducer == 0x3B} {
	    break
	} elseif {$introducer == 0x21} {
	    # Extension: a label, then sub-blocks.
	    set pos [gif_skip_blocks $data [expr {$pos + 1}]]
	} elseif {$introducer == 0x2C} {
	    lassign [gif_frame $data $pos $width $height [llength $frames]] \
		    pos frame
	    lappend frames $frame
	} else {
	    error "is damaged: byte [expr {$pos - 1}] ($introducer) starts\
		    no GIF block"
	}
    }
    if {![llength $frames]} {
	error "is damaged: it holds no image"
    }
    return [list $width $height $frames]
}

# gif_frame --
#	Walks one image of GIF data: its descriptor, its local colour table
#	and its image data. Returns the position after it and the frame,
#	{left top width height}; raises an error with the reason when the
#	data ends first, the frame does not lie within the screen or its
#	code size is not 1 to 11.
#
# Arguments:
#	data -		the bytes of the image.
#	pos -		where the image descriptor begins, after its 0x2C.
#	width, height -	the screen's size.
#	frame -		the number of the frame, from 0, for the messages.

proc gif_frame {data pos width height frame} {
    set n [string length $data]
    if {$pos + 9 > $n} {
	error "is truncated: its $n bytes end in an image descriptor"
    }
    binary scan $data @${pos}susususucu left top w h iflags
    incr pos 9
    if {$w == 0 || $h == 0 || $left + $w > $width || $top + $h > $height} {
	error "is damaged: frame $frame ($w by $h pixels at $left,$top) does\
		not lie within its $width by $height screen"
    }
    if {$iflags & 0x80} {
	incr pos [expr {3 << (($iflags & 7) + 1)}]
    }
    if {$pos >= $n} {
	error "is truncated: its $n bytes end before the image data"
    }
    binary scan $data @${pos}cu codesize
    if {$codesize < 1 || $codesize > 11} {
	error "is damaged: frame $frame has a code size of $codesize"
    }
    set pos [gif_skip_blocks $data [expr {$pos + 1}]]
    return [list $pos [list $left $top $w $h]]
}

# gif_skip_blocks --
#	Returns the position after the sub-blocks that start at pos in GIF
#	data (sizes, each followed by that many bytes, up to a size of 0).
#	Raises the truncation error when the data ends first.
#
# Arguments:
#	data -		the bytes of the image.
#	pos -		where the first sub-block's size byte lies.

proc gif_skip_blocks {data pos} {
    set n [string length $data]
    while {$pos < $n} {
	binary scan $data @${pos}cu size
	incr pos [expr {$size + 1}]
	if {$size == 0} {
	    return $pos
	}
    }
    error "is truncated: its $n bytes end inside a block of data"
}

# map_problem --
#	Checks the bytes of a map image: a GIF of map_width by map_height
#	pixels, sound to its trailer, with one frame that fills it. Returns
#	the empty string, or what is wrong with it.
#
# Arguments:
#	data -		the bytes of the file.

proc map_problem {data} {
    global map_width map_height
    if {[catch {gif_screen $data} screen]} {
	return $screen
    }
    lassign $screen w h
    if {$w != $map_width || $h != $map_height} {
	return "is $w by $h pixels, not $map_width by $map_height"
    }
    if {[catch {gif_layout $data} layout]} {
	return $layout
    }
    set frames [lindex $layout 2]
    if {[llength $frames] != 1} {
	return "holds [llength $frames] frames, not one"
    }
    lassign [lindex $frames 0] left top fw fh
    if {$fw != $w || $fh != $h} {
	return "has a frame of $fw by $fh pixels at $left,$top, smaller than\
		its $w by $h screen"
    }
    return ""
}

# legend_problem --
#	Checks the bytes of the legend image: a GIF of at most legend_size
#	pixels a side, sound to its trailer. Returns the empty string, or
#	what is wrong with it.
#
# Arguments:
#	data -		the bytes of the file.

proc legend_problem {data} {
    variable ::viewer::files::legend_size
    if {[catch {gif_screen $data} screen]} {
	return $screen
    }
    lassign $screen w h
    if {$w > $legend_size || $h > $legend_size} {
	return "is $w by $h pixels, more than $legend_size by $legend_size"
    }
    if {[catch {gif_layout $data} layout]} {
	return $layout
    }
    return ""
}

# harness.tcl --
#
#	Support for tests that drive the real marlume executable under an X
#	server (Xvfb with authorisation, so that Tk's send works). A test
#	file sources this, starts the program in a working directory of its
#	choice, talks to it through send, types and clicks with xdotool, and
#	stops it again. One program at a time runs per display, so its
#	application name is known once its first window is mapped.
#
#	The command that starts the program is taken from the environment
#	variable MARLUME (a Tcl list, for example {wish /path/marlume.tcl}
#	while developing); the default is build/marlume of this checkout.
#
#	Where send does not reach the program (the Windows build under
#	Wine), harness::start -driver 1 drives it through the program's test
#	driver instead (tests/gui/driver.tcl); harness::send and the
#	procedures built on it work the same either way.

package require Tk
wm withdraw .
source [file join [file dirname [file normalize [info script]]] driver.tcl]

namespace eval harness {
    variable top [file normalize [file join [file dirname [info script]] .. ..]]
    variable cmd
    variable app ""
    variable statusFile ""
    variable logFile ""
    variable pidFile ""
    variable seq 0
    # Whether harness::start drives the program through the test driver
    # when -driver is not given.
    variable driver 0
    if {[info exists ::env(MARLUME)]} {
	set cmd $::env(MARLUME)
    } else {
	set cmd [list [file join $top build marlume]]
    }
}

# harness::tmpdir --
#	Makes a fresh empty directory under the system's temporary area and
#	returns its path. The test removes it when done (harness::cleanup).

proc harness::tmpdir {{prefix marlume}} {
    variable seq
    set base [expr {[info exists ::env(TMPDIR)] ? $::env(TMPDIR) : "/tmp"}]
    set dir [file join $base $prefix-[pid]-[incr seq]-[clock clicks]]
    file mkdir $dir
    return $dir
}

# harness::start --
#	Starts the program. Options:
#	    -dir DIR	working directory (default: the current one)
#	    -args LIST	command-line arguments
#	    -env DICT	environment variables to set for the program
#	    -title T	window title to wait for before looking the
#			application up (default: the region dialog's)
#	    -timeout S	seconds to wait for that window (default 20)
#	    -driver B	1: drive the program through its test driver,
#			whose connection is awaited first (within the
#			timeout); 0: through send (default: the
#			variable harness::driver)
#	Returns the application name for send ("driver" for the test
#	driver). The program's standard output and error go to a log file
#	(harness::log reads it).

proc harness::start {args} {
    variable cmd
    variable app
    variable statusFile
    variable logFile
    variable pidFile
    variable driver
    array set opt {-dir . -args {} -env {} -title "Marlume: select ocean region" -timeout 20}
    set opt(-driver) $driver
    array set opt $args
    if {$opt(-driver)} {
	set opt(-env) [dict merge $opt(-env) [::driver::listen]]
    }
    # The previous run's status, pid and log go; this run's stay until the
    # next start or harness::finish.
    if {$statusFile ne ""} {
	file delete -force [file dirname $statusFile]
    }
    set statusFile [file join [tmpdir status] status]
    set logFile [file join [file dirname $statusFile] log]
    set pidFile [file join [file dirname $statusFile] pid]
    set old [pwd]
    try {
	cd $opt(-dir)
	# The shell records the program's process id, and its exit status
	# once it ends. The variables of -env are assignments in front of
	# the command, for the program alone: setting them in this
	# interpreter's env and restoring it afterwards left the first
	# start's values in the environment of later starts.
	set assign [lmap {k v} $opt(-env) {string cat $k = [shquote $v]}]
	set line [join [concat $assign [lmap w [concat $cmd $opt(-args)] {shquote $w}]] " "]
	exec sh -c "$line >[shquote $logFile] 2>&1 </dev/null &\
		echo \$! >[shquote $pidFile]; wait \$!;\
		echo \$? >[shquote $statusFile]" &
    } finally {
	cd $old
    }
    set app ""
    if {$opt(-driver)} {
	if {![::driver::connected $opt(-timeout)]} {
	    error "no connection from the program within $opt(-timeout) s;\
		    log:\n[log]"
	}
	set app driver
    }
    if {$opt(-title) eq ""} {
	return $app
    }
    waitWindow $opt(-title) $opt(-timeout)
    if {$app eq ""} {
	set app [findApp]
    }
    return $app
}

# harness::shquote --
#	Quotes a word for sh.

proc harness::shquote {word} {
    return "'[string map {' '\\''} $word]'"
}

# harness::titlePattern --
#	The xdotool pattern that matches exactly the window title given.

proc harness::titlePattern {title} {
    return "^[regsub -all {[][\\.*+?(){}|^$]} $title {\\&}]\$"
}

# harness::waitWindow --
#	Waits until a mapped top-level window with the given title exists;
#	returns its X window id. Raises an error after the timeout.

proc harness::waitWindow {title {timeout 20}} {
    set pattern [titlePattern $title]
    set end [expr {[clock milliseconds] + int($timeout * 1000)}]
    while {[clock milliseconds] < $end} {
	if {![catch {exec xdotool search --onlyvisible --name $pattern} ids]} {
	    return [lindex [split $ids \n] 0]
	}
	after 50
    }
    error "no window \"$title\" within $timeout s; log:\n[log]"
}

# harness::waitFor --
#	Waits up to timeout seconds until the condition (an expression,
#	evaluated in the caller) holds; raises an error, with the program's
#	log, otherwise.

proc harness::waitFor {condition {timeout 10}} {
    set end [expr {[clock milliseconds] + int($timeout * 1000)}]
    while {[clock milliseconds] < $end} {
	if {![catch {uplevel 1 [list expr $condition]} ok] && $ok} {
	    return
	}
	after 50
    }
    error "timed out waiting for $condition; log:\n[log]"
}

# harness::waitGone --
#	Waits until no mapped window with the given title is left.

proc harness::waitGone {title {timeout 10}} {
    set pattern [titlePattern $title]
    waitFor {[catch {exec xdotool search --onlyvisible --name $pattern}]} $timeout
}

# harness::findApp --
#	Returns the send name of the program: the one interpreter of this
#	display other than the test driver itself.

proc harness::findApp {} {
    set me [tk appname]
    for {set i 0} {$i < 50} {incr i} {
	foreach name [winfo interps] {
	    if {$name ne $me && ![catch {::send $name {set tcl_interactive}}]} {
		return $name
	    }
	}
	after 100
    }
    error "program not reachable through send; log:\n[log]"
}

# harness::send --
#	Evaluates a script in the program at global level and returns its
#	result (errors come back as errors).

proc harness::send {script} {
    variable app
    if {$app eq "driver"} {
	return [::driver::eval $script]
    }
    return [::send $app $script]
}

# harness::exited --
#	Waits up to timeout seconds for the program to end; returns its exit
#	status, or the empty string when it is still running.

proc harness::exited {{timeout 10}} {
    variable statusFile
    set end [expr {[clock milliseconds] + int($timeout * 1000)}]
    while {[clock milliseconds] < $end} {
	if {[file exists $statusFile] && [file size $statusFile] > 0} {
	    set f [open $statusFile]
	    set s [string trim [read $f]]
	    close $f
	    return $s
	}
	after 50
    }
    return ""
}

# harness::stop --
#	Ends the program if it still runs (exit through send or the test
#	driver, then a kill) and waits for it.

proc harness::stop {} {
    variable app
    variable statusFile
    variable pidFile
    if {$statusFile eq ""} return
    if {[exited 0] eq ""} {
	if {$app eq "driver"} {
	    catch {::driver::eval {after idle exit}}
	} elseif {$app ne ""} {
	    # An asynchronous send stays in Xlib's output buffer until the
	    # display is flushed; update does that.
	    catch {::send -async $app {after idle exit}}
	    update
	}
	if {[exited 5] eq ""} {
	    # Only this test's program: others may run beside it.
	    catch {
		set f [open $pidFile]
		set pid [string trim [read $f]]
		close $f
		exec kill -KILL $pid
	    }
	    exited 5
	}
    }
    if {$app eq "driver"} {
	::driver::close
    }
    set app ""
}

# harness::log --
#	Returns what the program has written to standard output and error.

proc harness::log {} {
    variable logFile
    if {$logFile eq "" || ![file exists $logFile]} { return "" }
    set f [open $logFile]
    set text [read $f]
    close $f
    return $text
}

# harness::key --
#	Sends real key presses (xdotool key names, such as Next, Escape,
#	ctrl+q) to the window that has the focus in the program, then waits
#	until the program has handled them (unless they ended it).

proc harness::key {args} {
    exec xdotool key --delay 20 {*}$args
    after 10
    catch idle
}

# harness::click --
#	Clicks mouse button (default 1) at x, y inside widget w of the
#	program: raises w's top-level window (without a window manager
#	top-level windows overlap at the screen's corner), moves the real
#	pointer there and presses the button. Waits until the program has
#	handled the click, unless the click started something that keeps it
#	busy (a menu entry's command may open a modal dialog).

proc harness::click {w x y {button 1}} {
    send "raise \[winfo toplevel [list $w]\]; update idletasks"
    set rx [send "winfo rootx $w"]
    set ry [send "winfo rooty $w"]
    pointer [expr {$rx + $x}] [expr {$ry + $y}] $button
    after 10
    catch idle
}

# harness::pointer --
#	Moves the real pointer to screen position x, y and waits until it is
#	there; with a button number, clicks it there too, in the same call of
#	xdotool. (xdotool's mousemove --sync waits for ever when the pointer
#	is there already, so the position is tracked.)

proc harness::pointer {x y {button ""}} {
    variable pointerAt
    if {![info exists pointerAt]} {
	regexp {X=(-?\d+)\s+Y=(-?\d+)} \
		[exec xdotool getmouselocation --shell] -> hx hy
	set pointerAt [list $hx $hy]
    }
    set click [expr {$button eq "" ? {} : [list click $button]}]
    if {$pointerAt ne [list $x $y]} {
	exec xdotool mousemove --sync $x $y {*}$click
	set pointerAt [list $x $y]
    } elseif {$click ne ""} {
	exec xdotool {*}$click
    }
}

# harness::menuPick --
#	Chooses entry index (a number, or a pattern matching the label) of
#	the menu posted by menubutton mb with real clicks: one on the
#	menubutton to post the menu, one on the entry.
#	The entry's command runs in the program's event handling; when it
#	waits (a modal dialog, an animation) the test goes on meanwhile.

proc harness::menuPick {mb index} {
    set menu [send "$mb cget -menu"]
    click $mb 5 5
    set ok 0
    for {set i 0} {$i < 50 && !$ok} {incr i} {
	set ok [send "winfo ismapped $menu"]
	if {!$ok} { after 20 }
    }
    if {!$ok} {
	error "menu $menu of $mb did not open"
    }
    set y [send "expr {\[[list $menu] yposition [list $index]\] + 4}"]
    set rx [send "winfo rootx $menu"]
    set ry [send "winfo rooty $menu"]
    pointer [expr {$rx + 10}] [expr {$ry + $y}]
    after 50
    exec xdotool click 1
    after 100
}

# harness::focus --
#	Gives the keyboard focus to window w of the program (X focus too,
#	since there is no window manager under Xvfb).

proc harness::focus {w} {
    send "focus -force $w"
    after 50
}

# harness::idle --
#	Waits until the program has handled its pending events.

proc harness::idle {} {
    send {update}
}

# harness::trapErrors --
#	Replaces the program's background-error dialog by a record of the
#	messages, which harness::errors returns, so that an error raised by a
#	binding or a menu command shows in the test instead of a dialog.

proc harness::trapErrors {} {
    send {
	set ::harness_errors {}
	proc bgerror {message} {
	    lappend ::harness_errors $message
	}
    }
}

# harness::errors --
#	Returns the background errors recorded since harness::trapErrors.

proc harness::errors {} {
    return [send {set ::harness_errors}]
}

# harness::finish --
#	Stops the program and ends the test file with an exit status that
#	tells CTest whether every test passed. (tcltest itself ends a program
#	that has Tk loaded, with status 0, unless it counts as interactive.)

proc harness::finish {} {
    variable failed 0
    variable statusFile
    stop
    if {$statusFile ne ""} {
	file delete -force [file dirname $statusFile]
	set statusFile ""
    }
    proc ::tcltest::cleanupTestsHook {} {
	set ::harness::failed $::tcltest::numTests(Failed)
    }
    ::tcltest::testConstraint interactive 1
    ::tcltest::cleanupTests
    exit [expr {$failed > 0}]
}

# testdriver.tcl --
#
#	For testing only: lets a test harness drive the program through a
#	TCP connection on the loopback interface, which works on Windows
#	(under Wine too), where Tk's send does not exist. The launcher
#	evaluates this before the main script only when the environment
#	variable MARLUME_TEST_DRIVER is set; normal use never sets it, and
#	then nothing here exists.
#
#	    MARLUME_TEST_DRIVER	the port of 127.0.0.1 where the harness
#				listens; the program connects to it (it
#				opens no listening socket of its own)
#	    MARLUME_TEST_TOKEN	a one-time secret of the harness's, at
#				least 16 characters
#
#	Both variables are removed from the program's environment, so that
#	the programs it starts never see the token. The harness's first line
#	on the connection must be the token; anything else closes the
#	connection for good before a byte more is read. Then each request is
#	a line with a byte count and that many bytes of UTF-8, a script that
#	is evaluated at global level; each reply is a line with the return
#	code (0 for ok, 1 for an error, ...) and a byte count, then that many
#	bytes of UTF-8: the result or the error message. Requests are
#	evaluated in the order they come, from the event loop, so a script
#	that waits (a modal dialog, vwait) lets later events through as
#	Tk's send does.

namespace eval ::etdriver {
    variable token ""
    variable buffer ""
    variable trusted 0
}

# etdriver::connect --
#	Reads and removes the two variables and connects to the harness.
#	Returns nothing; raises an error, which the launcher reports on
#	standard error, when the variables are not usable or the harness
#	cannot be reached.
#
# Arguments:
#	None.

proc ::etdriver::connect {} {
    global env
    variable token
    set port $env(MARLUME_TEST_DRIVER)
    set token [expr {[info exists env(MARLUME_TEST_TOKEN)]
	    ? $env(MARLUME_TEST_TOKEN) : ""}]
    unset -nocomplain env(MARLUME_TEST_DRIVER) env(MARLUME_TEST_TOKEN)
    if {![string is digit -strict $port] || $port < 1 || $port > 65535} {
	error "test driver: MARLUME_TEST_DRIVER is \"$port\", not a port number"
    }
    if {[string length $token] < 16 || ![string is graph $token]} {
	error "test driver: MARLUME_TEST_TOKEN must be at least 16 printable\
		characters"
    }
    set chan [socket 127.0.0.1 $port]
    chan configure $chan -blocking 0 -translation binary -buffering none
    chan event $chan readable [list ::etdriver::readable $chan]
}

# etdriver::readable --
#	Takes what has arrived on the connection: first the token line,
#	then requests, each evaluated once it is complete. Closes the
#	connection at its end or at a wrong token.
#
# Arguments:
#	chan -		the connection to the harness.

proc ::etdriver::readable {chan} {
    variable token
    variable buffer
    variable trusted
    if {[catch {read $chan} data] || ($data eq "" && [eof $chan])} {
	close $chan
	return
    }
    append buffer $data
    if {!$trusted} {
	set nl [string first \n $buffer]
	if {$nl < 0} {
	    # A line longer than any token cannot start with one.
	    if {[string length $buffer] > 256} {
		refuse $chan
	    }
	    return
	}
	if {[string range $buffer 0 [expr {$nl - 1}]] ne $token} {
	    refuse $chan
	    return
	}
	set trusted 1
	set buffer [string range $buffer [expr {$nl + 1}] end]
    }
    # One request at a time: the evaluation may enter the event loop and
    # bring this procedure back for the next one.
    while {[regexp {^(\d+)\n} $buffer line size]
	    && [string length $buffer] >= [string length $line] + $size} {
	set start [string length $line]
	set script [encoding convertfrom utf-8 [string range $buffer \
		$start [expr {$start + $size - 1}]]]
	set buffer [string range $buffer [expr {$start + $size}] end]
	set code [catch {uplevel #0 $script} result]
	set bytes [encoding convertto utf-8 $result]
	if {[catch {
	    puts -nonewline $chan "$code [string length $bytes]\n$bytes"
	}]} {
	    catch {close $chan}
	    return
	}
    }
}

# etdriver::refuse --
#	Closes a connection whose first line was not the token; no later
#	connection is made, so the token cannot be guessed at.
#
# Arguments:
#	chan -		the connection.

proc ::etdriver::refuse {chan} {
    variable token
    variable buffer
    set token ""
    set buffer ""
    catch {puts stderr "marlume: test driver: wrong token, connection closed"}
    close $chan
}

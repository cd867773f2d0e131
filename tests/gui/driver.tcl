# driver.tcl --
#
#	The harness's end of the program's test driver (launcher/
#	testdriver.tcl): listens on a fresh port of 127.0.0.1, hands the
#	port and a one-time token to the program through its environment,
#	takes the program's connection and evaluates scripts in it. It works
#	wherever Tcl has sockets: the Linux build, and the Windows build
#	under Wine, which has no send. Plain Tcl; no Tk needed.

namespace eval ::driver {
    variable server ""
    variable port 0
    variable token ""
    variable chan ""
    variable waiting ""
}

# driver::listen --
#	Opens a listening socket on a free port of 127.0.0.1 (closing the one
#	of an earlier program) and makes a new token. Returns the
#	environment the program needs, as a dict.

proc driver::listen {} {
    variable server
    variable port
    variable token
    close
    if {$server eq ""} {
	set server [socket -server driver::accept -myaddr 127.0.0.1 0]
	set port [lindex [chan configure $server -sockname] 2]
    }
    set f [open /dev/urandom rb]
    binary scan [read $f 16] H* token
    ::close $f
    return [dict create MARLUME_TEST_DRIVER $port MARLUME_TEST_TOKEN $token]
}

# driver::accept --
#	Takes the first connection after listen and sends the token;
#	refuses later ones while a program is connected.

proc driver::accept {sock addr clientPort} {
    variable chan
    variable token
    variable waiting
    if {$chan ne "" || $token eq ""} {
	::close $sock
	return
    }
    set chan $sock
    chan configure $chan -translation binary -buffering none -blocking 1
    puts -nonewline $chan $token\n
    set waiting connected
}

# driver::connected --
#	Waits up to timeout seconds for the program's connection; returns 1
#	when it came, 0 otherwise.

proc driver::connected {{timeout 20}} {
    variable chan
    variable waiting
    if {$chan ne ""} {
	return 1
    }
    set waiting ""
    set id [after [expr {int($timeout * 1000)}] {set driver::waiting timeout}]
    vwait driver::waiting
    after cancel $id
    return [expr {$chan ne ""}]
}

# driver::eval --
#	Evaluates script in the program at global level and returns its
#	result; an error in the program is raised here with its message.
#	Raises an error too when the program has closed the connection.

proc driver::eval {script} {
    variable chan
    if {$chan eq ""} {
	error "the program is not connected"
    }
    set bytes [encoding convertto utf-8 $script]
    if {[catch {
	puts -nonewline $chan "[string length $bytes]\n$bytes"
	set head [gets $chan]
    }] || ![regexp {^(\d+) (\d+)$} $head -> code size]} {
	close
	error "the program closed the connection"
    }
    set result [encoding convertfrom utf-8 [read $chan $size]]
    if {$code == 1} {
	error $result
    }
    return $result
}

# driver::close --
#	Closes the connection to the program, if any, and forgets the
#	token.

proc driver::close {} {
    variable chan
    variable token
    if {$chan ne ""} {
	catch {::close $chan}
	set chan ""
    }
    set token ""
}

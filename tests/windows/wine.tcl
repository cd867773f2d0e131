# wine.tcl --
#
#	Shared set-up of the Windows build's tests: marlume.exe (the
#	environment variable MARLUME_EXE) runs under Wine, in the prefix that
#	tests/windows/prefix.sh made (WINEPREFIX), on the test file's X
#	server, and is driven through its test driver, since Windows has no
#	send. The Linux build (MARLUME) runs on the same fixtures in the same
#	test, for the values the Windows build must show too.
#
#	One wineserver serves the whole file (started persistent here, ended
#	by wine::finish), so that only the first program pays for Wine's
#	start. A test file whose marlume.exe has not been built exits with
#	CTest's skip status, 77, saying so.

source [file join [file dirname [file normalize [info script]]] .. viewer viewer.tcl]

namespace eval wine {
    variable exe [expr {[info exists ::env(MARLUME_EXE)] ? $::env(MARLUME_EXE) : ""}]
    variable linux $harness::cmd
}

if {![file isfile $wine::exe]} {
    puts "marlume.exe not built (\"$wine::exe\"): make windows builds it"
    exit 77
}
# Wine's trace of the message boxes (MSGBOX_OnInit) in the program's
# log carries each box's text; nothing else of Wine's goes there.
set ::env(WINEDEBUG) -all,+msgbox
set ::env(WINEDLLOVERRIDES) mscoree,mshtml=
exec wineserver -p >/dev/null 2>/dev/null
set harness::cmd [list wine $wine::exe]
set harness::driver 1

# wine::linux --
#	Evaluates script in the caller with the harness starting the Linux
#	build (driven through send) instead of marlume.exe.

proc wine::linux {script} {
    variable linux
    set saved [list $harness::cmd $harness::driver]
    set harness::cmd $linux
    set harness::driver 0
    try {
	uplevel 1 $script
    } finally {
	lassign $saved harness::cmd harness::driver
    }
}

# wine::boxText --
#	Returns the text of the latest Win32 message box the program showed,
#	from Wine's trace in its log, and whether Wine's trace cut it short
#	(it gives at most about 200 characters), as a list {text cut}.
#	Raises an error when the log shows no message box.

proc wine::boxText {} {
    set lines [regexp -all -inline -line {MSGBOX_OnInit L".*$} [harness::log]]
    if {![llength $lines]} {
	error "no message box in the log:\n[harness::log]"
    }
    regexp {L"(.*)"(\.\.\.)?$} [lindex $lines end] -> quoted cut
    # Wine writes \n, \r, \t, \", \\ and \XXXX (hexadecimal) for what is
    # not printable ASCII.
    set text ""
    foreach piece [regexp -all -inline {\\[0-9a-f]{4}|\\.|[^\\]+} $quoted] {
	if {[regexp {^\\([0-9a-f]{4})$} $piece -> hex]} {
	    append text [format %c 0x$hex]
	} elseif {[string index $piece 0] eq "\\"} {
	    append text [string map {n \n r \r t \t} [string index $piece 1]]
	} else {
	    append text $piece
	}
    }
    return [list $text [expr {$cut ne ""}]]
}

# wine::sameText --
#	Tells whether a Win32 box's text (as wine::boxText returns it) is
#	the Linux build's text linux, or its beginning where Wine cut the
#	trace short. The one difference allowed is the drive Wine shows the
#	Linux tree as: Z:/path on Windows is /path on Linux.

proc wine::sameText {box linux} {
    lassign $box text cut
    set text [string map {Z:/ /} $text]
    if {$cut} {
	return [expr {[string length $text] > 100
		&& [string first $text $linux] == 0}]
    }
    return [expr {$text eq $linux}]
}

# wine::finish --
#	Ends the file's wineserver, with whatever still runs under it, and
#	ends the test file (viewer::finish).

proc wine::finish {} {
    harness::stop
    catch {exec wineserver -k}
    viewer::finish
}

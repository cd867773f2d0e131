# common.tcl --
#
#	Shared set-up of the start-up tests: tcltest, the harness, and the
#	executables under test (from the environment, as CTest passes them).

package require tcltest 2
namespace import tcltest::*
source [file join [file dirname [file normalize [info script]]] .. gui harness.tcl]

namespace eval launcher {
    variable marlume [lindex $harness::cmd 0]
    variable failmain [expr {[info exists ::env(MARLUME_FAILMAIN)]
	    ? $::env(MARLUME_FAILMAIN) : ""}]
    variable badversion [expr {[info exists ::env(MARLUME_BADVERSION)]
	    ? $::env(MARLUME_BADVERSION) : ""}]
    variable plain [expr {[info exists ::env(MARLUME_PLAIN)]
	    ? $::env(MARLUME_PLAIN) : ""}]
}
# Hiding the installed libraries needs a private mount namespace (root,
# and a system that grants one).
testConstraint privateMounts [expr {![catch {
    exec unshare -m sh -c {mount -t tmpfs none /usr/share/tcltk}
}]}]
testConstraint testBuilds [expr {$launcher::failmain ne "" && $launcher::badversion ne ""
	&& $launcher::plain ne ""}]

# launcher::withCmd --
#	Runs script with the harness starting command instead of the usual.

proc launcher::withCmd {command script} {
    set saved $harness::cmd
    set harness::cmd $command
    try {
	uplevel 1 $script
    } finally {
	set harness::cmd $saved
    }
}

# launcher::run --
#	Runs a command (a list) to its end with standard input empty;
#	returns its exit status and what it wrote to standard output and to
#	standard error, each kept exactly (final newlines included).

proc launcher::run {command} {
    set dir [harness::tmpdir run]
    set out [file join $dir out]
    set err [file join $dir err]
    set status 0
    if {[catch {exec {*}$command >$out 2>$err </dev/null} msg opts]} {
	set code [dict get $opts -errorcode]
	set status [expr {[lindex $code 0] eq "CHILDSTATUS" ? [lindex $code 2] : $code}]
    }
    set texts {}
    foreach path [list $out $err] {
	set f [open $path]
	fconfigure $f -translation binary
	lappend texts [read $f]
	close $f
    }
    file delete -force $dir
    return [list $status {*}$texts]
}

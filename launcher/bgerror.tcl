# bgerror.tcl --
#
#	The launcher's last-resort error reporter, defined in the interpreter
#	before the first step of start-up that can fail. Start-up calls it
#	with the message of a failed step; scripts may call it too.

# Et_Bgerror --
#	Hands err to Tk's error dialog when there is one and returns once
#	the dialog has taken it. Otherwise shows the stack trace of the
#	latest error when that error is err (a caller's catch of it), and err
#	itself otherwise: a trace left by an earlier error that was caught
#	and handled would tell the user of the wrong failure. The text goes
#	in a message box
#	captioned "Error", or on standard error when the box cannot be
#	shown, and ends the process with status 1.
#
# Arguments:
#	err -		the message to report.

proc Et_Bgerror err {
    global errorInfo
    if {[info exists errorInfo] && [string first $err $errorInfo] == 0} {
	set trace $errorInfo
    } else {
	set trace {}
    }
    if {[catch {bgerror $err}] == 0} {
	return
    }
    if {$trace ne {}} {
	set text $trace
    } else {
	set text $err
    }
    if {[catch {Et_MessageBox Error $text}]} {
	# The last place left to tell; when it fails too, the process
	# still ends with its failure status.
	catch {puts stderr $text}
    }
    exit 1
}

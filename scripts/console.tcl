# console.tcl --
#
#	An interactive Tcl command window for scripts running inside marlume.
#	Load it with "source builtin:/console.tcl", then call console:create
#	for a console in a top-level window of its own, or console:create_child
#	for one inside a window the caller has made.
#
#	The last line of the text widget is the input line: the prompt followed
#	by what the user types. Everything above it is the transcript. The
#	state of a console is kept in a global array named after its text
#	widget (the console's window path followed by ".t"). While a console
#	exists, the command "puts" is replaced so that output to stdout and
#	stderr shows up in the console; the previous "puts" is kept under the
#	name console:oldputs followed by the console's window path.

# console:create --
#	Makes a top-level console window.
#
# Arguments:
#	w	path of the toplevel to make; an existing window of that path
#		is destroyed first, and its console state forgotten.
#	prompt	the prompt string.
#	title	the window title and icon name.

proc console:create {w prompt title} {
    upvar #0 $w.t v
    if {[winfo exists $w]} {
	destroy $w
    }
    if {[info exists v]} {
	unset v
    }
    toplevel $w
    wm title $w $title
    wm iconname $w $title
    frame $w.mb -bd 2 -relief raised
    pack $w.mb -side top -fill x
    menubutton $w.mb.file -text File -menu $w.mb.file.m
    pack $w.mb.file -side left -padx 8 -pady 1
    menubutton $w.mb.edit -text Edit -menu $w.mb.edit.m
    pack $w.mb.edit -side left -padx 8 -pady 1
    set m [menu $w.mb.file.m]
    $m add command -label Close -command [list destroy $w]
    $m add command -label Exit -command exit
    console:create_child $w $prompt $w.mb.edit.m
}

# console:create_child --
#	Builds a console inside an existing window.
#
# Arguments:
#	w		a toplevel or frame made by the caller; the console's
#			scrollbar and text widget become w.sb and w.t.
#	prompt		the prompt string.
#	editmenu	path of an Edit menu to create and fill, or the empty
#			string for none.
#
# Side effects:
#	Replaces the command "puts" (see above) and gives the keyboard focus
#	to the text widget once the application is idle.

proc console:create_child {w prompt editmenu} {
    upvar #0 $w.t v
    if {$editmenu ne ""} {
	menu $editmenu
	$editmenu add command -label Cut -command [list console:Cut $w.t]
	$editmenu add command -label Copy -command [list console:Copy $w.t]
	$editmenu add command -label Paste -command [list console:Paste $w.t]
	$editmenu add command -label "Clear Screen" \
		-command [list console:Clear $w.t]
	$editmenu add separator
	$editmenu add command -label "Source..." \
		-command [list console:SourceFile $w.t]
	$editmenu add command -label "Save As..." \
		-command [list console:SaveFile $w.t]
	catch {$editmenu configure -postcommand [list console:EnableEditMenu $w]}
    }
    scrollbar $w.sb -orient vertical -command [list $w.t yview]
    pack $w.sb -side right -fill y
    text $w.t -font fixed -yscrollcommand [list $w.sb set]
    bindtags $w.t Console
    pack $w.t -side right -fill both -expand 1

    set v(editmenu) $editmenu
    set v(text) $w.t
    set v(history) {}
    set v(historycnt) 0
    set v(current) 0
    set v(prompt) $prompt
    set v(prior) {}
    set v(plength) [string length $prompt]
    set v(x) 0
    set v(y) 0
    set v(mouseMoved) 0
    set v(pressX) 0

    $w.t mark set insert end
    $w.t tag configure ok -foreground blue
    $w.t tag configure err -foreground red
    $w.t insert end $prompt
    $w.t mark set out 1.0

    # The replacement of "puts". A console made again under the same path
    # finds its predecessor's saved "puts" in place and only redefines
    # the current one.
    set old [list console:oldputs$w]
    catch {rename puts console:oldputs$w}
    proc puts args [string map [list @W@ [list $w] @T@ [list $w.t] \
	    @OLD@ $old] {
	if {![winfo exists @W@]} {
	    # The console is gone: put the previous command back under the
	    # name this one was called by and let it handle the call.
	    set self [namespace which -command [lindex [info level 0] 0]]
	    if {$self eq ""} {
		set self ::puts
	    }
	    rename $self {}
	    rename @OLD@ $self
	    return [uplevel #0 [list $self {*}$args]]
	}
	switch -- [llength $args] {
	    1 {
		console:Puts @T@ "[lindex $args 0]\n" ok
		return
	    }
	    2 {
		set text [lindex $args 1]
		switch -- [lindex $args 0] {
		    stdout {
			console:Puts @T@ $text\n ok
			return
		    }
		    stderr {
			console:Puts @T@ $text\n err
			return
		    }
		    -nonewline {
			console:Puts @T@ $text ok
			return
		    }
		}
	    }
	    3 {
		if {[lindex $args 0] eq "-nonewline"} {
		    set text [lindex $args 2]
		    switch -- [lindex $args 1] {
			stdout {
			    console:Puts @T@ $text ok
			    return
			}
			stderr {
			    console:Puts @T@ $text err
			    return
			}
		    }
		}
	    }
	}
	return [uplevel #0 [list @OLD@ {*}$args]]
    }]
    after idle [list catch [list focus $w.t]]
}

# Bindings of the console's text widget. The widget has this one bind tag,
# so none of Tk's standard text bindings apply.

bind Console <1> {console:Button1 %W %x %y}
bind Console <B1-Motion> {console:B1Motion %W %x %y}
bind Console <B1-Leave> {console:B1Leave %W %x %y}
bind Console <B1-Enter> {console:cancelMotor %W}
bind Console <ButtonRelease-1> {console:cancelMotor %W}
bind Console <KeyPress> {console:Insert %W %A}
bind Console <Left> {console:Left %W}
bind Console <Control-b> {console:Left %W}
bind Console <Right> {console:Right %W}
bind Console <Control-f> {console:Right %W}
bind Console <BackSpace> {console:Backspace %W}
bind Console <Control-h> {console:Backspace %W}
bind Console <Delete> {console:Delete %W}
bind Console <Control-d> {console:Delete %W}
bind Console <Home> {console:Home %W}
bind Console <Control-a> {console:Home %W}
bind Console <End> {console:End %W}
bind Console <Control-e> {console:End %W}
bind Console <Return> {console:Enter %W}
bind Console <KP_Enter> {console:Enter %W}
bind Console <Up> {console:Prior %W}
bind Console <Control-p> {console:Prior %W}
bind Console <Down> {console:Next %W}
bind Console <Control-n> {console:Next %W}
bind Console <Control-k> {console:EraseEOL %W}
bind Console <<Cut>> {console:Cut %W}
bind Console <<Copy>> {console:Copy %W}
bind Console <<Paste>> {console:Paste %W}
bind Console <<Clear>> {console:Clear %W}

# console:Puts --
#	Writes output into the console just above the input line. An output
#	line without a newline stays open, so that the next output continues
#	it; the mark "out" is where the next output goes.
#
# Arguments:
#	w	the console's text widget.
#	t	the text to write.
#	tag	the tag for the text: ok or err.

proc console:Puts {w t tag} {
    set open [$w compare out < "end-1c linestart"]
    if {[string index $t end] eq "\n"} {
	if {$open} {
	    $w insert out [string range $t 0 end-1] $tag
	    $w mark set out "out +1 line linestart"
	} else {
	    $w insert out $t $tag
	}
    } else {
	if {$open} {
	    $w insert out $t $tag
	} else {
	    $w insert out $t\n $tag
	    $w mark set out "out -1 char"
	}
    }
    $w see insert
}

# console:Insert --
#	Inserts the character of a key press at the cursor.

proc console:Insert {w a} {
    if {$a eq ""} {
	return
    }
    $w insert insert $a
    $w see insert
}

# console:Left --
#	Moves the cursor one character left, but not into the prompt.

proc console:Left {w} {
    upvar #0 $w v
    scan [$w index insert] %d.%d line col
    if {$col > $v(plength)} {
	$w mark set insert "insert -1 char"
    }
}

# console:Right --
#	Moves the cursor one character right.

proc console:Right {w} {
    $w mark set insert "insert +1 char"
}

# console:Backspace --
#	Deletes the character before the cursor, but never one of the prompt.

proc console:Backspace {w} {
    upvar #0 $w v
    scan [$w index insert] %d.%d line col
    if {$col > $v(plength)} {
	$w delete "insert -1 char"
    }
}

# console:Delete --
#	Deletes the character at the cursor.

proc console:Delete {w} {
    $w delete insert
}

# console:Home --
#	Puts the cursor at the start of the input, just after the prompt.

proc console:Home {w} {
    upvar #0 $w v
    $w mark set insert "insert linestart +$v(plength) chars"
}

# console:End --
#	Puts the cursor at the end of its line.

proc console:End {w} {
    $w mark set insert "insert lineend"
}

# console:EraseEOL --
#	Deletes from the cursor to the end of the line, unless the cursor is
#	inside the prompt.

proc console:EraseEOL {w} {
    upvar #0 $w v
    scan [$w index insert] %d.%d line col
    if {$col >= $v(plength)} {
	$w delete insert "insert lineend"
    }
}

# console:Enter --
#	Takes the input line, records it in the history and, once the lines
#	entered so far make a complete command, evaluates it at global level
#	and shows its result. An incomplete command waits for more lines
#	after a continuation prompt.

proc console:Enter {w} {
    upvar #0 $w v
    set line [$w get "insert linestart +$v(plength) chars" "insert lineend"]
    if {$v(historycnt) == 0} {
	set v(history) [list $line]
	set v(historycnt) 1
    } elseif {$line ne [lindex $v(history) end]} {
	lappend v(history) $line
	incr v(historycnt)
    }
    set v(current) $v(historycnt)
    $w insert end \n
    $w mark set out "end -1 char"
    if {$v(prior) eq ""} {
	set cmd $line
    } else {
	set cmd $v(prior)\n$line
    }
    if {[info complete $cmd]} {
	set code [catch {uplevel #0 $cmd} result]
	if {![winfo exists $w]} {
	    return
	}
	if {$code != 0} {
	    $w insert end $result\n err
	} elseif {$result ne ""} {
	    $w insert end $result\n ok
	}
	set v(prior) {}
	$w insert end $v(prompt)
    } else {
	set v(prior) $cmd
	regsub -all {[^ \t]} $v(prompt) . cont
	$w insert end $cont
    }
    $w mark set insert end
    $w mark set out "insert linestart"
    $w see insert
}

# console:Prior --
#	Puts the previous line of the history on the input line.

proc console:Prior {w} {
    upvar #0 $w v
    if {$v(current) <= 0} {
	return
    }
    incr v(current) -1
    console:SetLine $w [lindex $v(history) $v(current)]
}

# console:Next --
#	Puts the next line of the history on the input line; past the newest
#	line, the input line becomes empty.

proc console:Next {w} {
    upvar #0 $w v
    if {$v(current) >= $v(historycnt)} {
	return
    }
    incr v(current)
    console:SetLine $w [lindex $v(history) $v(current)]
}

# console:SetLine --
#	Replaces the input after the prompt with the given line and puts the
#	cursor at its end.

proc console:SetLine {w line} {
    upvar #0 $w v
    $w delete "insert linestart +$v(plength) chars" end
    $w insert end $line
    $w mark set insert end
    $w see insert
}

# console:Button1 --
#	Press of mouse button 1: places the cursor (only within the input on
#	the cursor's line) and the anchor of a selection.

proc console:Button1 {w x y} {
    upvar #0 $w v
    set v(mouseMoved) 0
    set v(pressX) $x
    set pos [console:nearestBoundry $w $x $y]
    scan [$w index $pos] %d.%d pline pcol
    scan [$w index insert] %d.%d iline icol
    if {$pline == $iline} {
	# A click inside the prompt puts the cursor where the input starts,
	# so that typing never changes the prompt.
	if {$pcol < $v(plength)} {
	    $w mark set insert "$pos linestart +$v(plength) chars"
	} else {
	    $w mark set insert $pos
	}
    }
    $w mark set anchor $pos
    focus $w
}

# console:nearestBoundry --
#	Returns the index of the character boundary nearest to the point x, y
#	of the text widget. The name's spelling is kept as the interface has
#	it.

proc console:nearestBoundry {w x y} {
    set i [$w index @$x,$y]
    set bbox [$w bbox $i]
    if {$bbox eq ""} {
	return $i
    }
    if {($x - [lindex $bbox 0]) < ([lindex $bbox 2] / 2)} {
	return $i
    }
    return [$w index "$i +1 char"]
}

# console:SelectTo --
#	Extends the selection from the anchor to the boundary nearest to the
#	point x, y. A drag becomes a selection once it has left the anchor or
#	moved 3 pixels sideways from the press.

proc console:SelectTo {w x y} {
    upvar #0 $w v
    set cur [console:nearestBoundry $w $x $y]
    if {[lsearch -exact [$w mark names] anchor] < 0} {
	$w mark set anchor $cur
    }
    set anchor [$w index anchor]
    if {[$w compare $cur != $anchor] || abs($v(pressX) - $x) >= 3} {
	if {!$v(mouseMoved)} {
	    $w tag remove sel 1.0 end
	}
	set v(mouseMoved) 1
    }
    if {$v(mouseMoved)} {
	$w tag remove sel 1.0 end
	if {[$w compare $cur < $anchor]} {
	    $w tag add sel $cur $anchor
	} else {
	    $w tag add sel $anchor $cur
	}
	update idletasks
    }
}

# console:B1Motion --
#	Drag with button 1: remembers the pointer and extends the selection.

proc console:B1Motion {w x y} {
    upvar #0 $w v
    set v(x) $x
    set v(y) $y
    console:SelectTo $w $x $y
}

# console:B1Leave --
#	The pointer left the widget with button 1 held: remembers where and
#	starts scrolling towards it.

proc console:B1Leave {w x y} {
    upvar #0 $w v
    set v(x) $x
    set v(y) $y
    console:cancelMotor $w
    console:motor $w
}

# console:motor --
#	Auto-scroll: while the remembered pointer position lies above or below
#	the widget, scrolls one unit towards it, extends the selection and
#	runs again after 50 ms.

proc console:motor {w} {
    upvar #0 $w v
    if {![winfo exists $w]} {
	return
    }
    if {$v(y) >= [winfo height $w]} {
	$w yview scroll 1 units
    } elseif {$v(y) < 0} {
	$w yview scroll -1 units
    } else {
	return
    }
    console:SelectTo $w $v(x) $v(y)
    set v(timer) [after 50 [list console:motor $w]]
}

# console:cancelMotor --
#	Stops the auto-scroll.

proc console:cancelMotor {w} {
    upvar #0 $w v
    if {[info exists v(timer)]} {
	after cancel $v(timer)
	unset v(timer)
    }
}

# console:Copy --
#	Puts the selected text on the clipboard; does nothing without a
#	selection.

proc console:Copy {w} {
    if {[catch {$w get sel.first sel.last} text]} {
	return
    }
    clipboard clear -displayof $w
    clipboard append -displayof $w -- $text
}

# console:canCut --
#	Classifies the selection: 0 when there is none, 1 when it lies within
#	the input of the cursor's line (so that it may be cut), 2 otherwise.
#	A selection that reaches into the prompt may only be copied.

proc console:canCut {w} {
    upvar #0 $w v
    if {[catch {
	scan [$w index sel.first] %d.%d fline fcol
	scan [$w index sel.last] %d.%d lline lcol
	scan [$w index insert] %d.%d iline icol
    }]} {
	return 0
    }
    if {$fline == $iline && $lline == $iline && $fcol >= $v(plength)} {
	return 1
    }
    return 2
}

# console:Cut --
#	Copies the selection and deletes it, if it lies within the input.

proc console:Cut {w} {
    if {[console:canCut $w] == 1} {
	console:Copy $w
	$w delete sel.first sel.last
    }
}

# console:Paste --
#	Inserts the clipboard at the cursor, replacing a selection within the
#	input. Each newline of the clipboard acts as Enter, so every complete
#	pasted line is run and a last piece without a newline stays on the
#	input line.

proc console:Paste {w} {
    if {[console:canCut $w] == 1} {
	$w delete sel.first sel.last
    }
    if {[catch {selection get -displayof $w -selection CLIPBOARD} topaste]} {
	return
    }
    set first 1
    foreach piece [split $topaste \n] {
	if {!$first} {
	    console:Enter $w
	    update
	    if {![winfo exists $w]} {
		return
	    }
	}
	set first 0
	$w insert insert $piece
    }
    $w see insert
}

# console:EnableEditMenu --
#	Post command of the Edit menu: enables Cut and Copy as the selection
#	allows.
#
# Arguments:
#	w	the console window (not its text widget).

proc console:EnableEditMenu {w} {
    upvar #0 $w.t v
    if {![info exists v(editmenu)]} {
	return
    }
    set m $v(editmenu)
    if {$m eq "" || ![winfo exists $m]} {
	return
    }
    switch -- [console:canCut $w.t] {
	0 {
	    $m entryconfigure Copy -state disabled
	    $m entryconfigure Cut -state disabled
	}
	1 {
	    $m entryconfigure Copy -state normal
	    $m entryconfigure Cut -state normal
	}
	default {
	    $m entryconfigure Copy -state normal
	    $m entryconfigure Cut -state disabled
	}
    }
}

# console:SourceFile --
#	Asks for a Tcl script and sources it at global level. Errors of the
#	script are not caught here; they become background errors.

proc console:SourceFile {w} {
    set types {
	{{TCL Scripts} {.tcl}}
	{{All Files} *}
    }
    set f [tk_getOpenFile -parent [winfo toplevel $w] -filetypes $types \
	    -title "TCL Script To Source..."]
    if {$f ne ""} {
	uplevel #0 [list source $f]
    }
}

# console:SaveFile --
#	Asks for a file name and writes the console's whole text to it, with
#	the trailing newlines replaced by a single one. A file that cannot be
#	opened or written is reported in a message box.

proc console:SaveFile {w} {
    set types {
	{{Text Files} {.txt}}
	{{All Files} *}
    }
    set f [tk_getSaveFile -parent [winfo toplevel $w] -filetypes $types \
	    -title "Write Screen To..."]
    if {$f eq ""} {
	return
    }
    if {[catch {open $f w} fd]} {
	tk_messageBox -parent [winfo toplevel $w] -type ok -icon error \
		-message $fd
	return
    }
    set code [catch {puts $fd [string trimright [$w get 1.0 end] \n]} msg]
    if {[catch {close $fd} cmsg] && !$code} {
	set code 1
	set msg $cmsg
    }
    if {$code} {
	tk_messageBox -parent [winfo toplevel $w] -type ok -icon error \
		-message $msg
    }
}

# console:Clear --
#	Clear Screen: deletes the transcript; the input line stays.

proc console:Clear {w} {
    $w delete 1.0 "insert linestart"
}

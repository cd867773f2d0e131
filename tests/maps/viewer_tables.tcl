# viewer_tables.tcl --
#
#	Prints the tables of the viewer's script that marlume-maps holds
#	too, one record a line, for tables_test.cc. It runs the script's
#	"Constants and tables" section, which needs no Tk, in a plain tclsh,
#	so the values are the ones the viewer computes, not a copy of them.
#
#	Usage: tclsh8.6 viewer_tables.tcl path/to/marlume.tcl
#
#	Output lines:
#	    pixel_size SIZE
#	    map_size WIDTH HEIGHT
#	    region CODE LATITUDE LONGITUDE LABEL...
#	    row ROW RED GREEN BLUE TEMPERATURE
#	    land RED GREEN BLUE
#	    month CODE
#	Numbers are decimal; temperatures carry 17 significant digits so
#	that they read back as the same double.

lassign $argv path
set f [open $path]
set text [read $f]
close $f

# The section runs from its banner to the next banner.
set rule {# -{20,}\n}
if {![regexp -indices "\n$rule# Constants and tables\n$rule" $text head]} {
    puts stderr "viewer_tables: no \"Constants and tables\" section in $path"
    exit 1
}
set from [expr {[lindex $head 1] + 1}]
if {![regexp -indices -start $from "\n$rule" $text tail]} {
    puts stderr "viewer_tables: the table section of $path has no end"
    exit 1
}
uplevel #0 [string range $text $from [lindex $tail 0]]

puts "pixel_size $pixel_size"
puts "map_size $map_width $map_height"
foreach code $region_codes {
    lassign $origin($code) lat lon
    puts "region $code $lat $lon $region_label($code)"
}
foreach row [lsort -integer [array names temperature]] {
    set rgb [lmap c $temperature($row) {expr {$c}}]
    puts "row $row $rgb [format %.17g $color_value($rgb)]"
}
foreach colour $land_colours {
    set rgb [lmap c $colour {expr {$c}}]
    if {$color_value($rgb) != $LAND_CODE} {
	puts stderr "viewer_tables: land colour $colour does not decode as land"
	exit 1
    }
    puts "land $rgb"
}
foreach month $month_label {
    puts "month [string tolower $month]"
}

# progress_bar.tcl --
#
#	A progress bar written in Tk script: a frame with two labels that show
#	the same text, one in swapped colours, and a clipping frame whose left
#	edge is the boundary. The filled part shows the text in inverted
#	colours and the rest in normal colours, so the text keeps its contrast
#	wherever the boundary falls. A new percentage only moves two placed
#	windows: nothing is redrawn from scratch, and the bar may go back.
#
#	State, in arrays of ::ProgressBar indexed by the widget path:
#	    text_template	the text as given with -text; every __SET__
#				stands for the current percentage
#	    text		the text shown by both labels (-textvariable)
#	    current_percentage	the percentage last set; empty before the
#				first set
#	The frame's own command is renamed to ::ProgressBar::parent_frame(W);
#	a procedure named W takes its place.
#
#	Widgets of a bar W:
#	    W		frame
#	    W.l		label, packed: the filled part (colours swapped); its
#			size gives the frame its size
#	    W.clip	frame, placed at -relx percentage/100: clips W.clip.r
#	    W.clip.r	label, placed at -relx -percentage/100: the unfilled
#			part, its text lying exactly over that of W.l

namespace eval ::ProgressBar {
    variable text_template
    variable text
    variable current_percentage

    # The body of a bar's command; __INSTANCE__ becomes the widget path.
    variable template {
        proc __INSTANCE__ {method args} {
            switch -exact -- $method {
                set {
                    return [::ProgressBar::Set __INSTANCE__ {*}$args]
                }
                configure {
                    return [::ProgressBar::Configure __INSTANCE__ {*}$args]
                }
                default {
                    return [::ProgressBar::parent_frame(__INSTANCE__) $method {*}$args]
                }
            }
        }
    }
}

# progress_bar --
#	Makes a progress bar named instance, with option and value pairs as
#	for configure; it shows 0 at first.
# Results:
#	The instance name.
proc progress_bar {instance args} {
    set ::ProgressBar::text($instance) ""
    set ::ProgressBar::current_percentage($instance) ""

    # The frame, its command moved aside for ours.
    frame $instance
    rename ::$instance ::ProgressBar::parent_frame($instance)
    uplevel #0 [string map [list __INSTANCE__ $instance] $::ProgressBar::template]

    # The two labels and the clipping frame, placed once here so that
    # later moves only change -relx.
    set textVariable ::ProgressBar::text($instance)
    label $instance.l -textvariable $textVariable
    pack $instance.l -expand 1 -fill both
    frame $instance.clip -borderwidth 0 -highlightthickness 0
    place $instance.clip -relwidth 1.0 -relheight 1.0
    label $instance.clip.r -textvariable $textVariable
    place $instance.clip.r -relwidth 1.0 -relheight 1.0

    # Defaults first, so that the caller's options win.
    ::ProgressBar::Configure $instance -foreground blue -background white \
            -relief sunken -borderwidth 2 -text "__SET__%" {*}$args
    ::ProgressBar::Set $instance 0
    bind $instance <Destroy> [list ::ProgressBar::Forget $instance]
    return $instance
}

# ::ProgressBar::Forget --
#	The bar is destroyed: its command and state go with it, so that a new
#	bar may take the same path.
proc ::ProgressBar::Forget {instance} {
    variable text_template
    variable text
    variable current_percentage
    catch {rename ::$instance ""}
    unset -nocomplain text_template($instance) text($instance) \
            current_percentage($instance)
}

# ::ProgressBar::Set --
#	Moves the boundary to percentage and refreshes the text; the same
#	percentage again changes nothing.
proc ::ProgressBar::Set {instance percentage} {
    variable current_percentage
    if {$percentage != $current_percentage($instance)} {
        set current_percentage($instance) $percentage
        set r [expr {$percentage * 0.01}]
        place $instance.clip.r -relx [expr {-$r}]
        place $instance.clip -relx $r
        update_text $instance
    }
    return
}

# ::ProgressBar::update_text --
#	The template with the current percentage, shown when it differs from
#	the text shown now.
proc ::ProgressBar::update_text {instance} {
    variable text_template
    variable text
    variable current_percentage
    set shown [string map [list __SET__ $current_percentage($instance)] \
            $text_template($instance)]
    if {$shown ne $text($instance)} {
        set text($instance) $shown
    }
}

# ::ProgressBar::Configure --
#	Applies option and value pairs: the bar's colours, relief, border and
#	text; any other option goes to the frame.
proc ::ProgressBar::Configure {instance args} {
    variable text_template
    if {[llength $args] % 2 != 0} {
        return -code error "value for \"[lindex $args end]\" missing"
    }
    foreach {option value} $args {
        switch -exact -- $option {
            -foreground {
                $instance.l configure -background $value
                $instance.clip.r configure -foreground $value
            }
            -background {
                $instance.l configure -foreground $value
                $instance.clip.r configure -background $value
            }
            -relief - -borderwidth {
                $instance.l configure $option $value
                $instance.clip.r configure $option $value
            }
            -text {
                set text_template($instance) $value
                update_text $instance
            }
            default {
                parent_frame($instance) configure $option $value
            }
        }
    }
    return
}

# wiper-bench.tcl --
#
#	Run by toolbox-testshell inside wiper-bench's sandbox: wipes the
#	partition mounted on WIPER_BENCH_MOUNT to the end, its worker writing
#	while this shell asks for its progress every 5 ms, and prints the
#	bytes of zeros written and the seconds it took.

set mp $env(WIPER_BENCH_MOUNT)
set list [Partition_Open]
foreach p [Partition_Split $list] {
    if {[lindex [Partition_Prop $p] 0] eq $mp} {
        set partition $p
    }
}
set started [clock microseconds]
set w [Wiper_Start $partition]
while {![dict get [set status [Wiper_Status $w]] ended]} {
    after 5
}
Wiper_Next $w
set seconds [expr {([clock microseconds] - $started) / 1e6}]
puts "[dict get $status written] $seconds"
exit 0

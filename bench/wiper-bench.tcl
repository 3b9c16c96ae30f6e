# wiper-bench.tcl --
#
#	Run by toolbox-testshell inside wiper-bench's sandbox: wipes the
#	partition mounted on WIPER_BENCH_MOUNT with Wiper_Next steps to the end
#	and prints the bytes of zeros written and the seconds it took. Every
#	writing step writes 32 chunks of 64 KiB (the image is far below 2 GiB),
#	so the bytes are the writing steps times 2 MiB.

set mp $env(WIPER_BENCH_MOUNT)
set list [Partition_Open]
foreach p [Partition_Split $list] {
    if {[lindex [Partition_Prop $p] 0] eq $mp} {
        set partition $p
    }
}
set started [clock microseconds]
set w [Wiper_Start $partition]
set steps 0
while {[Wiper_Next $w] != 100} {
    incr steps
}
set seconds [expr {([clock microseconds] - $started) / 1e6}]
# The first step only creates the file.
puts "[expr {($steps - 1) * 2 * 1024 * 1024}] $seconds"
exit 0

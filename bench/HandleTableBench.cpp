/*
 * HandleTableBench.cpp --
 *
 *	bench-handles [GOOGLE-BENCHMARK-OPTIONS]: the cost of closing a
 *	partition list of N records in the handle table, for N doubling from
 *	200 to 12,800, while another list of N records stays open (the Shrink
 *	tab keeps its list while a second one is read and closed). The close
 *	removes the records in their order, as PartitionCommands' ReleaseList does.
 *	After Google Benchmark's own lines it prints each N with the time of
 *	one close and its ratio to the time at N / 2: about 2 for work linear
 *	in N, about 4 for quadratic work.
 */

#include "toolbox/scripting/HandleTable.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

/* A record as the table sees it: an object another owner keeps. */
struct Record {
    int value = 0;
};

/*
 * CloseList --
 *	Times the removal of n records from a table that holds n more.
 */
void CloseList(benchmark::State &state)
{
    size_t n = static_cast<size_t>(state.range(0));
    std::vector<Record> kept(n), closed(n);
    HandleTable<Record, Record *> table("Partition");
    for (Record &record : kept) {
        table.Add(&record);
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (Record &record : closed) {
            table.Add(&record);
        }
        state.ResumeTiming();
        for (const Record &record : closed) {
            benchmark::DoNotOptimize(table.Remove(&record));
        }
    }
}
BENCHMARK(CloseList)
    ->Apply([](benchmark::internal::Benchmark *bench) {
        for (int64_t n = 200; n <= 12800; n *= 2) {
            bench->Arg(n);
        }
    })
    ->Unit(benchmark::kMicrosecond);

/* Google Benchmark's console lines, with the time of each run kept. */
class CurveReporter : public benchmark::ConsoleReporter {
public:
    CurveReporter() : ConsoleReporter(OO_None) {}
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                curve.emplace_back(run.run_name.args, run.GetAdjustedRealTime());
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::vector<std::pair<std::string, double>> curve; /* N, microseconds */
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    CurveReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nhandle table: closing a list of N records, N more live\n");
    std::printf("%8s %14s %18s\n", "N", "close (us)", "ratio per doubling");
    for (size_t i = 0; i < reporter.curve.size(); i++) {
        const auto &[n, time] = reporter.curve[i];
        if (i == 0) {
            std::printf("%8s %14.1f\n", n.c_str(), time);
        } else {
            std::printf("%8s %14.1f %18.2f\n", n.c_str(), time,
                        time / reporter.curve[i - 1].second);
        }
    }
    benchmark::Shutdown();
    return 0;
}

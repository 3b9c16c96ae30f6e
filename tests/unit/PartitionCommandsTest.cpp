/*
 * PartitionCommandsTest.cpp --
 *
 *	What the partition commands hand to native callers: Partition_FromHandle
 *	on the handles that Partition_Split answers, before and after the list
 *	is closed, and the stop on a record whose type code has no name. The
 *	script-level behaviour is in tests/script/partition.test.
 */

#include "toolbox/disk/PartitionCommands.h"

#include <cctype>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "toolbox/app/NativeCommandTable.h"
#include "toolbox/disk/Partition.h"

namespace {

/* The program's commands in a plain Tcl interpreter. */
class TclNativeTest : public testing::Test {
protected:
    void SetUp() override
    {
        Tcl_FindExecutable(nullptr);
        interp = Tcl_CreateInterp();
        for (const NativeCommand &command : Toolbox_NativeCommands()) {
            Tcl_CreateCommand(interp, command.name, command.proc, nullptr, nullptr);
        }
    }
    void TearDown() override { Tcl_DeleteInterp(interp); }

    std::string Eval(const std::string &script)
    {
        EXPECT_EQ(Tcl_Eval(interp, script.c_str()), TCL_OK) << Tcl_GetStringResult(interp);
        return Tcl_GetStringResult(interp);
    }

    /* The record handles of a list. */
    std::vector<std::string> Records(const std::string &list)
    {
        Eval("Partition_Split " + list);
        int count = 0;
        const char **words = nullptr;
        std::vector<std::string> records;
        if (Tcl_SplitList(interp, Tcl_GetStringResult(interp), &count, &words) == TCL_OK) {
            records.assign(words, words + count);
            Tcl_Free(reinterpret_cast<char *>(words));
        }
        return records;
    }

    Tcl_Interp *interp = nullptr;
};

TEST_F(TclNativeTest, FromHandleNamesLiveRecordsOnly)
{
    std::string list = Eval("Partition_Open");
    std::vector<std::string> records = Records(list);
    ASSERT_FALSE(records.empty());
    Partition *first = Partition_FromHandle(records.front());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Eval("lindex [Partition_Prop " + records.front() + "] 0"), first->mountPoint);
    EXPECT_NE(Partition_FromHandle(records.back()), nullptr);

    /* Lower-case digits name the same record; other kinds and 0 nothing. */
    std::string lower = records.front();
    for (size_t i = std::string("Partition_p_0x").size(); i < lower.size(); i++) {
        lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[i])));
    }
    EXPECT_EQ(Partition_FromHandle(lower), first);
    EXPECT_EQ(Partition_FromHandle(list), nullptr);
    EXPECT_EQ(Partition_FromHandle("Partition_p_0x00000000"), nullptr);

    Eval("Partition_Close " + list);
    for (const std::string &record : records) {
        EXPECT_EQ(Partition_FromHandle(record), nullptr) << record;
    }
}

TEST_F(TclNativeTest, RecordsStayPutWhileOtherListsComeAndGo)
{
    std::string kept = Eval("Partition_Open");
    std::string record = Records(kept).front();
    Partition *before = Partition_FromHandle(record);
    for (int i = 0; i < 20; i++) {
        Eval("Partition_Close [Partition_Open]");
    }
    EXPECT_EQ(Partition_FromHandle(record), before);
    Eval("Partition_Close " + kept);
}

/* Closing a list cancels the wiper states made from its records, so that
 * no state reads a freed record. The partition is /proc, which nothing can
 * fill; under AddressSanitizer the sequence once read freed memory. */
TEST_F(TclNativeTest, ClosingAListCancelsItsWiperStates)
{
    std::string list = Eval("Partition_Open");
    std::string other = Eval("Partition_Open");
    std::string proc;
    for (const std::string &record : Records(list)) {
        if (Eval("lindex [Partition_Prop " + record + "] 0") == "/proc") {
            proc = record;
        }
    }
    ASSERT_FALSE(proc.empty());
    std::string kept;
    for (const std::string &record : Records(other)) {
        if (Eval("lindex [Partition_Prop " + record + "] 0") == "/proc") {
            kept = Eval("Wiper_Start " + record);
        }
    }
    std::string first = Eval("Wiper_Start " + proc);
    std::string second = Eval("Wiper_Start " + proc);
    Eval("Partition_Close " + list);
    for (const std::string &state : {first, second}) {
        for (const char *command : {"Wiper_Next ", "Wiper_Cancel "}) {
            EXPECT_EQ(Tcl_Eval(interp, (command + state).c_str()), TCL_ERROR) << command;
            EXPECT_STREQ(Tcl_GetStringResult(interp), "Invalid 1st argument");
        }
    }
    /* A state of another list lives on. */
    Eval("Wiper_Cancel " + kept);
    Eval("Partition_Close " + other);
}

/* A preparation runs in a worker; on /proc, which has no free block, it
 * ends at its first step without writing: Wiper_Status says so, and then
 * Wiper_Next answers 100 and ends the state. */
TEST_F(TclNativeTest, AWorkerWithNothingToFillEndsWithNothingWritten)
{
    std::string list = Eval("Partition_Open");
    std::string proc;
    for (const std::string &record : Records(list)) {
        if (Eval("lindex [Partition_Prop " + record + "] 0") == "/proc") {
            proc = record;
        }
    }
    ASSERT_FALSE(proc.empty());
    std::string state = Eval("Wiper_Start " + proc);
    std::string status;
    for (int waited = 0; waited < 10000; waited += 10) {
        status = Eval("Wiper_Status " + state);
        if (Eval("dict get {" + status + "} ended") == "1") {
            break;
        }
        Eval("after 10");
    }
    EXPECT_EQ(Eval("dict get {" + status + "} ended"), "1") << status;
    EXPECT_EQ(Eval("dict get {" + status + "} written"), "0");
    EXPECT_EQ(Eval("dict get {" + status + "} waited"), "0");
    EXPECT_EQ(Eval("Wiper_Next " + state), "100");
    for (const char *command : {"Wiper_Next ", "Wiper_Status ", "Wiper_Cancel "}) {
        EXPECT_EQ(Tcl_Eval(interp, (command + state).c_str()), TCL_ERROR) << command;
        EXPECT_STREQ(Tcl_GetStringResult(interp), "Invalid 1st argument");
    }
    Eval("Partition_Close " + list);
}

using TclNativeDeathTest = TclNativeTest;

TEST_F(TclNativeDeathTest, RecordWithANamelessTypeStopsTheProgram)
{
    std::string list = Eval("Partition_Open");
    std::string record = Records(list).front();
    Partition *partition = Partition_FromHandle(record);
    ASSERT_NE(partition, nullptr);
    partition->reason = "";
    partition->type = 9;
    EXPECT_EXIT(Tcl_Eval(interp, ("Partition_Prop " + record).c_str()),
                testing::ExitedWithCode(255),
                "^Unknown type 9\nPanic: ASSERT FAILED .*PartitionCommands");
    Eval("Partition_Close " + list);
}

} // namespace

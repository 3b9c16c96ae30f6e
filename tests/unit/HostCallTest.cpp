/*
 * HostCallTest.cpp --
 *
 *	The guest-side host-call module: the registers each access form loads
 *	and stores back, the choice of the back end, the in-process seam, and
 *	the port back end, which must fault outside a virtual machine.
 */

#include "host/HostCall.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

/* ---------------------------------------------------------------------------
 * The host-call module itself: what a back end sees and what comes back.
 */

struct Seen {
    HostAccess form;
    HostRegisters regs;
};

TEST(HostCallSeam, WriteAndReadLoadMagicCommandArgumentAndPort)
{
    std::vector<Seen> seen;
    ScopedHostBackend seam([&](HostAccess form, HostRegisters &regs) {
        seen.push_back({form, regs});
        regs = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    });
    EXPECT_EQ(HostCall_Backend(), HostBackend::InProcess);

    HostCall_Write(HostCommand::SetPointer, 0x00030004);
    uint32_t ebx = 0;
    EXPECT_EQ(HostCall_Read(HostCommand::GetDevicePiece, 0x00010024, &ebx), 0x11111111u);
    EXPECT_EQ(ebx, 0x22222222u);
    EXPECT_EQ(HostCall_Read(HostCommand::GetPointer, 0), 0x11111111u);

    ASSERT_EQ(seen.size(), 3u);
    const HostAccess forms[] = {HostAccess::Write, HostAccess::Read, HostAccess::Read};
    const uint32_t commands[] = {5, 11, 4};
    const uint32_t args[] = {0x00030004, 0x00010024, 0};
    for (size_t i = 0; i < seen.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].form, forms[i]);
        EXPECT_EQ(seen[i].regs.eax, HOSTCALL_MAGIC);
        EXPECT_EQ(seen[i].regs.ebx, args[i]);
        EXPECT_EQ(seen[i].regs.ecx, commands[i]);
        EXPECT_EQ(seen[i].regs.edx, HOSTCALL_PORT);
    }
}

TEST(HostCallSeam, BlockSetsMagicAndPortKeepsEdxHighAndStoresAllBack)
{
    std::optional<Seen> seen;
    uint32_t answerEax = 0;
    ScopedHostBackend seam([&](HostAccess form, HostRegisters &regs) {
        seen = Seen{form, regs};
        regs = {answerEax, 0xB0B0B0B0, 0xC0C0C0C0, 0xD0D0D0D0};
    });

    struct Case {
        uint32_t answerEax;
        bool ok;
    } cases[] = {{6, true}, {0, true}, {0xFFFFFFFE, true}, {HOSTCALL_FAILED, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answerEax);
        answerEax = c.answerEax;
        HostRegisters regs{0xDEADBEEF, 0x12345678, 0x0003001E, 0xABCD9999};
        EXPECT_EQ(HostCall_Block(regs), c.ok);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->form, HostAccess::Block);
        EXPECT_EQ(seen->regs.eax, HOSTCALL_MAGIC);
        EXPECT_EQ(seen->regs.ebx, 0x12345678u);
        EXPECT_EQ(seen->regs.ecx, 0x0003001Eu);
        EXPECT_EQ(seen->regs.edx, 0xABCD0000u | HOSTCALL_PORT);
        EXPECT_EQ(regs.eax, c.answerEax);
        EXPECT_EQ(regs.ebx, 0xB0B0B0B0u);
        EXPECT_EQ(regs.ecx, 0xC0C0C0C0u);
        EXPECT_EQ(regs.edx, 0xD0D0D0D0u);
    }
}

TEST(HostCallSeam, BackendChoiceFollowsTheEnvironment)
{
    struct Case {
        const char *socket; /* nullptr: variable unset */
        HostBackend expected;
    } cases[] = {
        {nullptr, HostBackend::Port},
        {"", HostBackend::Port},
        {"/tmp/some-host-socket", HostBackend::Simulator},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.socket ? c.socket : "(unset)");
        if (c.socket) {
            setenv(HOSTCALL_SOCKET_VARIABLE, c.socket, 1);
        } else {
            unsetenv(HOSTCALL_SOCKET_VARIABLE);
        }
        HostCall_ResetBackend();
        EXPECT_EQ(HostCall_Backend(), HostBackend::None);
        HostCall_Init();
        EXPECT_EQ(HostCall_Backend(), c.expected);
        /* Chosen once: a later change of the environment changes nothing. */
        setenv(HOSTCALL_SOCKET_VARIABLE, "/tmp/other", 1);
        HostCall_Init();
        EXPECT_EQ(HostCall_Backend(), c.expected);
    }
    unsetenv(HOSTCALL_SOCKET_VARIABLE);
    HostCall_ResetBackend();

    HostCall_SetBackend([](HostAccess, HostRegisters &) {});
    EXPECT_EQ(HostCall_Backend(), HostBackend::InProcess);
    HostCall_SetBackend(nullptr);
    EXPECT_EQ(HostCall_Backend(), HostBackend::None);
}

/* Outside a virtual machine the real port access must fault, in each form,
 * so the start-up guard can say that the program needs a virtual machine.
 * The child drops any SIGSEGV handler (a sanitizer's, say) to see the
 * signal itself. */
void PortAccess(HostAccess form)
{
    signal(SIGSEGV, SIG_DFL);
    unsetenv(HOSTCALL_SOCKET_VARIABLE);
    HostCall_ResetBackend();
    HostRegisters regs{0, 0, 10 | 0xFFFF0000u, 0};
    switch (form) {
    case HostAccess::Write: HostCall_Write(HostCommand::SetPointer, 0); break;
    case HostAccess::Read: HostCall_Read(HostCommand::GetPointer, 0); break;
    case HostAccess::Block: HostCall_Block(regs); break;
    }
}

TEST(HostCallPortDeathTest, PortAccessOutsideVirtualMachineRaisesSegv)
{
    for (HostAccess form : {HostAccess::Write, HostAccess::Read, HostAccess::Block}) {
        SCOPED_TRACE(static_cast<int>(form));
        EXPECT_EXIT(PortAccess(form), ::testing::KilledBySignal(SIGSEGV), "");
    }
}

} // namespace

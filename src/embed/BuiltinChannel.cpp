/*
 * BuiltinChannel.cpp --
 *
 *	The "builtin" channel type (BuiltinChannel.h).
 */

#include "embed/BuiltinChannel.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

/* Channel names are "etbi_%x_%x": "et" marks the embedding layer, as the
 * Et_ prefix of its script names does, and "bi" its builtin channel type.
 * The first number is this tag, the same for every channel of the
 * process; the form of the name is fixed. */
constexpr unsigned CHANNEL_NAME_TAG = 0x0e7b;

/* Second number: grows by one with every channel opened, starting at 1. */
unsigned channelCounter = 1;

/* What one open channel reads from. */
struct BuiltinChannelState {
    const char *data; /* the entry's bytes; the store keeps them alive */
    int32_t length;
    int32_t position; /* next byte to read, 0 ... length */
};

/*
 * BuiltinClose --
 *	Closes a channel; the file's bytes stay with the store.
 * Results:
 *	0.
 * Side effects:
 *	Frees the channel's state.
 */
int BuiltinClose(ClientData instanceData, Tcl_Interp *)
{
    Tcl_Free(static_cast<char *>(instanceData));
    return 0;
}

/*
 * BuiltinInput --
 *	Reads up to toRead bytes from the position on.
 * Results:
 *	The bytes read into buf; 0 at the end of the file.
 * Side effects:
 *	Moves the position past them.
 */
int BuiltinInput(ClientData instanceData, char *buf, int toRead, int *errorCodePtr)
{
    auto *state = static_cast<BuiltinChannelState *>(instanceData);
    int count = std::clamp(state->length - state->position, 0, std::max(toRead, 0));
    std::memcpy(buf, state->data + state->position, count);
    state->position += count;
    *errorCodePtr = 0;
    return count;
}

/*
 * BuiltinOutput --
 *	Never called: a builtin channel is opened read-only.
 * Results:
 *	0.
 */
int BuiltinOutput(ClientData, const char *, int, int *errorCodePtr)
{
    *errorCodePtr = 0;
    return 0;
}

/*
 * BuiltinSeek --
 *	Moves the position; never fails, the new position is clamped to the
 *	file. The offset is compared with the room before and after the base
 *	instead of added to it, so no offset of any long, 32 or 64 bits, can
 *	overflow the sum.
 * Results:
 *	The new position.
 * Side effects:
 *	Sets the position.
 */
int BuiltinSeek(ClientData instanceData, long offset, int mode, int *errorCodePtr)
{
    auto *state = static_cast<BuiltinChannelState *>(instanceData);
    int64_t base = 0;
    if (mode == SEEK_CUR) {
        base = state->position;
    } else if (mode == SEEK_END) {
        base = state->length;
    }
    int64_t wanted = offset;
    if (wanted < -base) {
        state->position = 0;
    } else if (wanted > state->length - base) {
        state->position = state->length;
    } else {
        state->position = static_cast<int32_t>(base + wanted);
    }
    *errorCodePtr = 0;
    return state->position;
}

/*
 * BuiltinWatch --
 *	Nothing to watch: a builtin channel never signals readiness by itself.
 * Results:
 *	None.
 */
void BuiltinWatch(ClientData, int) {}

/*
 * BuiltinGetHandle --
 *	A builtin channel has no operating-system handle.
 * Results:
 *	TCL_ERROR.
 */
int BuiltinGetHandle(ClientData, int, ClientData *)
{
    return TCL_ERROR;
}

Tcl_ChannelType builtinChannelType = {
    "builtin",             /* typeName */
    TCL_CHANNEL_VERSION_5, /* version */
    BuiltinClose,          /* closeProc */
    BuiltinInput,          /* inputProc */
    BuiltinOutput,         /* outputProc */
    BuiltinSeek,           /* seekProc */
    nullptr,               /* setOptionProc */
    nullptr,               /* getOptionProc */
    BuiltinWatch,          /* watchProc */
    BuiltinGetHandle,      /* getHandleProc */
    nullptr,               /* close2Proc */
    nullptr,               /* blockModeProc */
    nullptr,               /* flushProc */
    nullptr,               /* handlerProc */
    nullptr,               /* wideSeekProc */
    nullptr,               /* threadActionProc */
    nullptr,               /* truncateProc */
};

} // namespace

/*
 * BuiltinChannel_Open --
 *	Opens a readable channel positioned at the start of a builtin file.
 * Results:
 *	The channel, not yet registered in any interpreter.
 * Side effects:
 *	Advances the channel name counter.
 */
Tcl_Channel BuiltinChannel_Open(const BuiltinFile &file)
{
    auto *state = reinterpret_cast<BuiltinChannelState *>(Tcl_Alloc(sizeof(BuiltinChannelState)));
    *state = BuiltinChannelState{file.data, file.length, 0};
    char name[64];
    std::snprintf(name, sizeof name, "etbi_%x_%x", CHANNEL_NAME_TAG, channelCounter++);
    return Tcl_CreateChannel(&builtinChannelType, name, state, TCL_READABLE);
}

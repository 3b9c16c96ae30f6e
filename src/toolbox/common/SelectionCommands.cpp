/*
 * SelectionCommands.cpp --
 *
 *	oltHasSelection, getSelection and setSelection.
 */

#include "toolbox/common/SelectionCommands.h"

#include <algorithm>
#include <cstring>

#include "host/HostCall.h"
#include "toolbox/common/CommandArgs.h"

namespace {

/* The last answer of get clipboard length; -2 and -1 mean no length. */
int32_t storedSelectionLength = 0;

/* The host text of the last fetch and its terminating zero byte. */
char selectionBuffer[SELECTION_BUFFER_SIZE];

bool NoLength(int32_t length)
{
    return length == -1 || length == -2;
}

int32_t AskClipboardLength()
{
    return static_cast<int32_t>(
        HostCall_Read(static_cast<uint32_t>(HostCommand::GetClipboardLength), 0));
}

/*
 * FetchPieces --
 *	Reads the host text of the given length in 4-byte pieces into the
 *	selection buffer and ends it with a zero byte there.
 */
void FetchPieces(int32_t length)
{
    unsigned char piece[4];
    for (int32_t offset = 0; offset < length; offset += 4) {
        uint32_t eax = HostCall_Read(static_cast<uint32_t>(HostCommand::GetClipboardPiece), 0);
        StoreLittleEndian(eax, piece);
        std::memcpy(selectionBuffer + offset, piece, std::min<int32_t>(4, length - offset));
    }
    selectionBuffer[length] = '\0';
}

/*
 * FoldLineEnds --
 *	Removes, in place, every carriage return that a line feed follows.
 */
void FoldLineEnds(char *text)
{
    char *to = text;
    for (const char *from = text; *from != '\0'; from++) {
        if (!(from[0] == '\r' && from[1] == '\n')) {
            *to++ = *from;
        }
    }
    *to = '\0';
}

} // namespace

/*
 * OltHasSelectionCmd --
 *	oltHasSelection: asks the host for its clipboard length and stores it.
 * Results:
 *	TCL_OK (empty) when the host has no text (-2); an error with an empty
 *	message when it has, or may have (-1), text.
 */
int OltHasSelectionCmd(ClientData, Tcl_Interp *interp, int, const char *[])
{
    storedSelectionLength = AskClipboardLength();
    if (storedSelectionLength == -2) {
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    return FailQuietly(interp);
}

/*
 * GetSelectionCmd --
 *	getSelection: fetches the host text of the stored length (asking for
 *	the length again only when it is unknown), with CR LF folded to LF.
 *	A length the buffer cannot hold, or a negative one other than -1 and
 *	-2, is refused like missing text: cutting it would hand the guest a
 *	text the host never had.
 * Results:
 *	The text, or an error with an empty message.
 */
int GetSelectionCmd(ClientData, Tcl_Interp *interp, int, const char *[])
{
    if (NoLength(storedSelectionLength)) {
        storedSelectionLength = AskClipboardLength();
    }
    int32_t length = storedSelectionLength;
    if (length < 0 || static_cast<size_t>(length) >= SELECTION_BUFFER_SIZE) {
        return FailQuietly(interp);
    }
    FetchPieces(length);
    FoldLineEnds(selectionBuffer);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(selectionBuffer, -1));
    return TCL_OK;
}

/*
 * SetSelectionCmd --
 *	setSelection ?text?: gives the host the guest's text as the
 *	interpreter holds it, in 4-byte pieces after its length.
 */
int SetSelectionCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc > 2) {
        return FailQuietly(interp);
    }
    const char *text = argc == 2 ? argv[1] : "";
    size_t length = std::strlen(text);
    HostCall_Write(static_cast<uint32_t>(HostCommand::SetClipboardLength),
                   static_cast<uint32_t>(length));
    for (size_t offset = 0; offset < length; offset += 4) {
        uint32_t piece = 0;
        for (size_t i = 0; i < 4 && offset + i < length; i++) {
            piece |= static_cast<uint32_t>(static_cast<unsigned char>(text[offset + i])) << (8 * i);
        }
        HostCall_Write(static_cast<uint32_t>(HostCommand::SetClipboardPiece), piece);
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

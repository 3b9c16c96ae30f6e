/*
 * SelectionCommands.cpp --
 *
 *	oltHasSelection, getSelection and setSelection.
 */

#include "toolbox/commands/SelectionCommands.h"

#include <algorithm>
#include <string>

#include "host/HostCall.h"
#include "host/LittleEndian.h"
#include "toolbox/scripting/CommandArgs.h"

namespace {

/* The last answer of get clipboard length; -2 and -1 mean no length. */
int32_t storedSelectionLength = 0;

/* The host text of the last fetch and its terminating zero byte. */
char selectionBuffer[SELECTION_BUFFER_SIZE];

/* The last fetch as the host gave it, and the UTF-8 of the text it gave
 * the scripts (line ends folded, bytes that are not UTF-8 read as
 * Latin-1): setSelection gives that text back as the host's own bytes. */
std::string fetchedBytes;
std::string fetchedUtf8;

/*
 * NoLength --
 * Results:
 *	Whether an answer of get clipboard length means no length (-1, -2).
 */
bool NoLength(int32_t length)
{
    return length == -1 || length == -2;
}

/* A length that getSelection refuses: one the buffer cannot hold, or a
 * negative one other than -1 and -2. */
bool RefusedLength(int32_t length)
{
    return (length < 0 && !NoLength(length)) ||
           static_cast<size_t>(length) >= SELECTION_BUFFER_SIZE;
}

/*
 * AskClipboardLength --
 *	Asks the host for the length of its clipboard text (host call 6).
 * Results:
 *	The answer: the length, -2 for no text, -1 when the host may have
 *	text but tells no length.
 */
int32_t AskClipboardLength()
{
    return static_cast<int32_t>(HostCall_Read(HostCommand::GetClipboardLength, 0));
}

/*
 * FetchPieces --
 *	Reads the host text of the given length in 4-byte pieces into the
 *	selection buffer and ends it with a zero byte there.
 * Results:
 *	None.
 * Side effects:
 *	Overwrites the selection buffer.
 */
void FetchPieces(int32_t length)
{
    for (int32_t offset = 0; offset < length; offset += 4) {
        uint32_t eax = HostCall_Read(HostCommand::GetClipboardPiece, 0);
        LittleEndian_Store(eax, selectionBuffer + offset,
                           static_cast<size_t>(std::min<int32_t>(4, length - offset)));
    }
    selectionBuffer[length] = '\0';
}

/*
 * FoldLineEnds --
 *	Removes, in place, every carriage return that a line feed follows.
 * Results:
 *	None; text is shorter by the carriage returns removed.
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
 * SelectionToExternal --
 *	Converts a Tcl string to an external encoding ("utf-8",
 *	"iso8859-1"); Tcl's converter joins the surrogate pairs of a
 *	character above U+FFFF into its four-byte UTF-8.
 * Results:
 *	The bytes.
 */
std::string SelectionToExternal(const char *encodingName, std::string_view text)
{
    Tcl_Encoding encoding = Tcl_GetEncoding(nullptr, encodingName);
    Tcl_DString out;
    Tcl_UtfToExternalDString(encoding, text.data(), static_cast<int>(text.size()), &out);
    std::string bytes(Tcl_DStringValue(&out), static_cast<size_t>(Tcl_DStringLength(&out)));
    Tcl_DStringFree(&out);
    Tcl_FreeEncoding(encoding);
    return bytes;
}

/*
 * SelectionFromExternal --
 *	Converts bytes of an external encoding to a Tcl string; Tcl's
 *	converter splits a four-byte UTF-8 character into a surrogate pair
 *	and reads bytes that are not UTF-8 as Latin-1.
 * Results:
 *	A new Tcl object with a reference count of 0.
 */
Tcl_Obj *SelectionFromExternal(const char *encodingName, std::string_view bytes)
{
    Tcl_Encoding encoding = Tcl_GetEncoding(nullptr, encodingName);
    Tcl_DString out;
    Tcl_ExternalToUtfDString(encoding, bytes.data(), static_cast<int>(bytes.size()), &out);
    Tcl_Obj *text = Tcl_NewStringObj(Tcl_DStringValue(&out), Tcl_DStringLength(&out));
    Tcl_DStringFree(&out);
    Tcl_FreeEncoding(encoding);
    return text;
}

/*
 * OltHasSelectionCmd --
 *	oltHasSelection: asks the host for its clipboard length and stores it.
 * Results:
 *	TCL_OK (empty) when the host has no text (-2); an error with an empty
 *	message when it has, or may have (-1), text. The error code tells
 *	which: ORLITH CLIPBOARD TEXT, UNKNOWN (-1), or REFUSED for a length
 *	that getSelection will not take, so that the caller need not take
 *	the guest's selections for a text that can never come.
 */
int OltHasSelectionCmd(ClientData, Tcl_Interp *interp, int, const char *[])
{
    storedSelectionLength = AskClipboardLength();
    if (storedSelectionLength == -2) {
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    FailQuietly(interp);
    const char *kind = storedSelectionLength == -1            ? "UNKNOWN"
                       : RefusedLength(storedSelectionLength) ? "REFUSED"
                                                              : "TEXT";
    Tcl_SetErrorCode(interp, "ORLITH", "CLIPBOARD", kind, nullptr);
    return TCL_ERROR;
}

/*
 * GetSelectionCmd --
 *	getSelection: fetches the host text of the stored length (asking for
 *	the length again only when it is unknown), with CR LF folded to LF.
 *	A length the buffer cannot hold, or a negative one other than -1 and
 *	-2, is refused like missing text: cutting it would hand the guest a
 *	text the host never had. The bytes are read as UTF-8 (bytes that are
 *	not UTF-8 as Latin-1, by Tcl's converter).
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
    fetchedBytes.assign(selectionBuffer, static_cast<size_t>(length));
    FoldLineEnds(selectionBuffer);
    Tcl_Obj *text = SelectionFromExternal("utf-8", selectionBuffer);
    int textLength = 0;
    const char *textBytes = Tcl_GetStringFromObj(text, &textLength);
    fetchedUtf8 = SelectionToExternal("utf-8", std::string_view(textBytes, textLength));
    Tcl_SetObjResult(interp, text);
    return TCL_OK;
}

/*
 * SetSelectionCmd --
 *	setSelection ?text?: gives the host the guest's text in UTF-8, in
 *	4-byte pieces after its length. The text of the last fetch goes back
 *	as the bytes the host gave, so that a host text makes the trip
 *	through the guest unchanged (CR LF and bytes that are not UTF-8
 *	included).
 * Results:
 *	TCL_OK, empty; an error with an empty message for more than one
 *	argument.
 * Side effects:
 *	Sets the host's clipboard.
 */
int SetSelectionCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc > 2) {
        return FailQuietly(interp);
    }
    std::string bytes = SelectionToExternal("utf-8", argc == 2 ? argv[1] : "");
    if (!bytes.empty() && bytes == fetchedUtf8) {
        bytes = fetchedBytes;
    }
    const char *text = bytes.data();
    size_t length = bytes.size();
    HostCall_Write(HostCommand::SetClipboardLength, static_cast<uint32_t>(length));
    for (size_t offset = 0; offset < length; offset += 4) {
        HostCall_Write(HostCommand::SetClipboardPiece,
                       LittleEndian_Load(text + offset, std::min<size_t>(4, length - offset)));
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

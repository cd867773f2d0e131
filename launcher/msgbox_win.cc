/*
 * msgbox_win.cc --
 *
 *	The command Et_MessageBox on Windows: the system's own modal
 *	message box (MessageBoxW), which works before and without Tk: the
 *	caption as title, an error mark, the text and an OK button. It
 *	waits until the user dismisses it. When the box cannot be shown the
 *	caption and text go to standard error instead.
 */

#include <stdio.h>

#include <string>

#include <windows.h>

#include "launcher.h"

namespace {

/*
 *----------------------------------------------------------------------
 *
 * WideText --
 *
 *	Tcl's UTF-8 text in UTF-16; bytes that are not UTF-8 become the
 *	replacement character.
 *
 * Results:
 *	The text.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::wstring
WideText(const char *utf8)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, NULL, 0);
    if (n <= 0) {
	return std::wstring();
    }
    std::wstring wide((size_t) n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &wide[0], n);
    wide.resize((size_t) n - 1);
    return wide;
}

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * Et_MessageBox --
 *
 *	"Et_MessageBox ?caption? ?text?": shows the message box and waits
 *	until it is dismissed. The caption defaults to "Message...", the
 *	text to "(Empty Message)"; further arguments are ignored.
 *
 * Results:
 *	Always TCL_OK with an empty result; the command never fails.
 *
 * Side effects:
 *	Shows the box, or, when no box can be shown, writes the caption and
 *	the text to standard error.
 *
 *----------------------------------------------------------------------
 */

extern "C" int
Et_MessageBox(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    const char *caption = argc > 1 ? argv[1] : "Message...";
    const char *text = argc > 2 ? argv[2] : "(Empty Message)";
    if (MessageBoxW(NULL, WideText(text).c_str(), WideText(caption).c_str(),
		MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND)
	    == 0) {
	fprintf(stderr, "%s: %s\n", caption, text);
	fflush(stderr);
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

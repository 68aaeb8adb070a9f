// The clipboard keeper: a small program of the platform that holds the
// program's last copy on the X clipboard once the program has ended, where
// no clipboard manager takes it over. The program hands the copy over as
// the records below on the keeper's standard input and waits for the
// keeper's "ready" line. Shared by the keeper and USER's end of the program.
#pragma once

#include <QByteArray>

class QMimeData;

// The keeper's program name, and the line it answers once it owns the
// clipboard.
constexpr const char* CLIPKEEPER_NAME = "karvo-clipkeeper";
constexpr const char* CLIPKEEPER_READY = "ready\n";

// The copy as records: "image N\n" and N bytes of PNG for a picture, or
// "data N FORMAT\n" and N bytes for any other format. Empty when there is
// nothing to keep.
QByteArray PackClipboard(const QMimeData& mime);
// The copy back from its records: the same formats, the picture offered
// as Qt offers a picture. False (and *mime untouched) for malformed records.
bool UnpackClipboard(const QByteArray& records, QMimeData* mime);

// Whether a window of this program owns the X clipboard now, as the X
// server says.
bool OwnsClipboardOnDisplay();

// At the end of the program, before the application object goes: when the
// program still owns the X clipboard and no clipboard manager runs to take
// it over, the keeper is started with the copy and the call returns once it
// holds it (or after a few seconds, with one line on stderr when it could
// not).
void KeepClipboardAfterExit();

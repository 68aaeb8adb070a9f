#!/usr/bin/env python3
"""Pastes the X clipboard into a new sheet of a running LibreOffice Calc,
through Calc's own Paste command, and checks every cell against the text
copy of the simulated ramp: channel 1 sample r = r mod 256, channel 2 =
255 - that, the time in ms and the volts each "%g" as the copy writes them.
It prints "pasting" when the paste begins: the dialog Calc may ask then
is answered from outside, as a user would with OK.

usage: calc_paste.py PIPE LOCALE SECONDS_PER_DIV CH1_VOLTS_PER_DIV CH2_VOLTS_PER_DIV
PIPE is the name of the pipe soffice accepts UNO connections on. Exit 0
when the sheet holds the 1000 x 3 numbers and nothing else; 1 naming the
wrong cells, the first few of them."""
import sys
import time

import uno  # noqa: F401 - sets up the bridge's import hooks
from com.sun.star.connection import NoConnectException
from com.sun.star.table.CellContentType import EMPTY
from com.sun.star.util import CloseVetoException

pipe, locale, seconds_per_div, ch1_per_div, ch2_per_div = sys.argv[1:6]
seconds_per_div, ch1_per_div, ch2_per_div = float(seconds_per_div), float(ch1_per_div), float(ch2_per_div)
CONNECT_TIMEOUT_S = 90  # a first start of Calc with a new profile
PASTE_TIMEOUT_S = 60    # the paste and its dialog
ROWS, COLUMNS = 1000, 3


def volts(raw, volts_per_div):
    return (raw - 127) / 255.0 * volts_per_div * 10.0


def time_ms(r):
    return r / 1023.0 * seconds_per_div * 10.0 * 1000.0 * 1.024


def expected_row(r):
    ch1 = r % 256
    # The copy's numbers as the text has them, six significant digits.
    return [float("%g" % x) for x in (time_ms(r), volts(ch1, ch1_per_div), volts(255 - ch1, ch2_per_div))]


local = uno.getComponentContext()
resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
deadline = time.monotonic() + CONNECT_TIMEOUT_S
while True:
    try:
        context = resolver.resolve(f"uno:pipe,name={pipe};urp;StarOffice.ComponentContext")
        break
    except NoConnectException:
        if time.monotonic() > deadline:
            sys.exit(f"Calc took no connection on the pipe {pipe} in {CONNECT_TIMEOUT_S} s")
        time.sleep(0.5)

manager = context.ServiceManager
desktop = manager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
document = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, ())
controller = document.getCurrentController()
sheet = document.Sheets.getByIndex(0)
controller.select(sheet.getCellRangeByName("A1"))
print("pasting", flush=True)
dispatcher = manager.createInstanceWithContext("com.sun.star.frame.DispatchHelper", context)
dispatcher.executeDispatch(controller.getFrame(), ".uno:Paste", "", 0, ())
# Calc may still ask its dialog (the Text Import's returns at once): the
# cells come once it is answered, all of them in one step of Calc's.
deadline = time.monotonic() + PASTE_TIMEOUT_S
while sheet.getCellByPosition(0, 0).getType() == EMPTY and time.monotonic() < deadline:
    time.sleep(0.2)

# Numbers come back as floats, text as str, empty cells as "".
cells = sheet.getCellRangeByPosition(0, 0, COLUMNS, ROWS).getDataArray()
wrong = []
for r in range(ROWS + 1):
    want = expected_row(r) + [""] if r < ROWS else [""] * (COLUMNS + 1)
    for column, (got, value) in enumerate(zip(cells[r], want)):
        if got != value or type(got) is not type(value):
            wrong.append(f"{chr(ord('A') + column)}{r + 1}: {got!r}, expected {value!r}")
# Calc shows the numbers in the language it runs in: the test's locale took.
decimal_sign = "." if locale.startswith("en_") else ","
shown = sheet.getCellByPosition(1, 1).getString()
if decimal_sign not in shown:
    wrong.append(f"B2 shows {shown!r}, without the decimal sign {decimal_sign!r} of {locale}")
try:
    document.close(False)
    desktop.terminate()
except CloseVetoException:  # a dialog still open: the test ends Calc itself
    pass
except Exception:  # the bridge goes with the office it ended
    pass
if wrong:
    sys.exit(f"{len(wrong)} wrong cells under {locale}: " + "; ".join(wrong[:5]))
print(f"{ROWS} rows of numbers under {locale}")

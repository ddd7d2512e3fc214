"""End-to-end scenarios of the dialog program "WGS84 to RD" under Wine.

Each scenario starts the real wgs84rd.exe in a display and prefix of its own
and uses it as a person would. Conversion results are compared byte for byte
with the native command line's output for the same input.

Usage: scenarios.py --work DIR --template PREFIX --exe EXE --probe EXE
                    --cli NATIVE-CLI --artifacts DIR [--jobs N] [NAME...]
"""
import argparse
import concurrent.futures
import os
import random
import re
import select
import subprocess
import sys
import threading
import time
import traceback

from driver import (BOXES, CONVERT, INPUT_FILE, INPUT_PATH, MAIN_CLASS, MAIN_TITLE, OPTION_COMMA, OPTION_QUOTES,
                    OPTION_RDNAPTRANS, OPTION_SWAP, OPTIONS, OUTPUT_FILE, OUTPUT_PATH, PREVIEW, STATUS, Failure,
                    Session, colours, differing_pixels, windows_path)

OPEN_TITLE = "Select file to open"
SAVE_TITLE = "Select file to save"
FILE_TYPE_COMBO = 1136  # the file dialogs' "Files of type" box

SCENARIOS = []


def scenario(args=(), files=None, cpus=None):
    """Registers a scenario; `args` go on the program's command line,
    `files` (name: bytes) are in its folder before it starts, and `cpus`
    (as taskset takes them) are the cores it may run on."""
    def register(function):
        function.args, function.files, function.cpus = list(args), dict(files or {}), cpus
        SCENARIOS.append(function)
        return function
    return register


def expect(actual, wanted, what):
    if actual != wanted:
        raise Failure("%s: expected %r, got %r" % (what, wanted, actual))


def expect_bytes(actual, wanted, what):
    """expect() for long texts: the report shows where they part."""
    if actual == wanted:
        return
    if actual is None:
        raise Failure("%s: no text" % what)
    at = next((i for i, (a, b) in enumerate(zip(actual, wanted)) if a != b), min(len(actual), len(wanted)))
    raise Failure("%s: %d bytes instead of %d, differing from byte %d: expected %r, got %r" % (
        what, len(actual), len(wanted), at, wanted[max(0, at - 40):at + 40], actual[max(0, at - 40):at + 40]))


def expect_soon(session, get, wanted, what, timeout=5):
    """For state that the program reaches a moment after the step that
    causes it, such as the focus coming back when a dialog closes."""
    last = []
    def reached():
        last[:] = [get()]
        return last[0] == wanted
    try:
        session.wait(reached, what, timeout=timeout)
    except Failure:
        raise Failure("%s: expected %r, got %r" % (what, wanted, last[0] if last else None))


def write(session, name, data):
    path = os.path.join(session.files, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def read(path):
    with open(path, "rb") as f:
        return f.read()


def oracle(session, input_path):
    """What the command line makes of the input: the output bytes, the number
    of records, and its sentences on stderr as the Done! box's paragraphs
    ("" when none; the hints, which name an option, are the command line's
    alone: --csv, --reverse). The
    box's first paragraph after "File Convert", how many of the lines read
    converted, is done_text's."""
    out = os.path.join(session.root, "oracle.txt")
    result = subprocess.run([session.context.cli, input_path, out], stderr=subprocess.PIPE)
    expect(result.returncode, 0, "command line exit code")
    data = read(out)
    prefix = "wgs84rd: "
    sentences = [line[len(prefix):] if line.startswith(prefix) else line
                 for line in result.stderr.decode().splitlines()]
    paragraphs = "\n\n".join(line for line in sentences if line and "--" not in line)
    return data, data.count(b"\n"), paragraphs


def command_line(session, input_path, *options):
    """The bytes the command line writes for the input with these options."""
    out = os.path.join(session.root, "command-line-output")
    result = subprocess.run([session.context.cli] + list(options) + [input_path, out], stderr=subprocess.PIPE)
    expect(result.returncode, 0, "command line exit code with %s" % " ".join(options))
    return read(out)


def box_icon(session, box):
    """Which icon a message box shows, by its colours as a person sees
    them: Wine's exclamation mark is on an orange triangle, its information
    sign on a blue disc. Below the caption, which is blue too."""
    left, top, right, bottom = session.rect(box)
    shot = session.grab([left + 4, top + 30, min(right, left + 80), bottom - 4], os.path.join(session.root, "icon.png"))
    seen = colours(shot)
    orange = any(int(c[1:3], 16) > 200 and 90 < int(c[3:5], 16) < 230 and int(c[5:7], 16) < 80 for c in seen)
    blue = any(int(c[1:3], 16) < 100 and int(c[3:5], 16) < 160 and int(c[5:7], 16) > 150 for c in seen)
    if orange == blue:
        raise Failure("the box shows no icon that can be told apart (colours %s)" % sorted(seen)[:20])
    return "exclamation" if orange else "information"


def tick(session, *controls):
    """Ticks or clears check boxes by clicking them, as a person does."""
    for control in controls:
        before = session.checked(session.main, control)
        session.click(session.main, control)
        session.wait(lambda: session.checked(session.main, control) != before, "the mark of %d to change" % control)


def status(session):
    return session.text(session.main, STATUS).decode()


def expect_start_state(session):
    expect(status(session), "Records: 0", "status bar at start")
    expect_soon(session, lambda: session.focus(session.main), (INPUT_FILE, session.main), "focus at start")
    for control in (INPUT_PATH, OUTPUT_PATH, PREVIEW):
        expect(session.text(session.main, control), b"", "text of control %d at start" % control)
    for control in BOXES:
        expect(session.checked(session.main, control), False, "check mark of %d at start" % control)


OPEN_FILTERS = ["Text (*.csv, *.txt *.xyz)", "Spreadsheet Files (*.csv;*.xlsx)", "All Files (*.*)"]
SAVE_FILTERS = ["Text (*.csv, *.txt *.xyz)", "All Files (*.*)"]
WORKBOOK_FILTERS = ["Excel Workbook (*.xlsx)", "All Files (*.*)"]


def expect_filters(session, dialog, filters):
    """The file types a file dialog offers, the first one selected: our
    text files first (the open dialog offers workbooks too), a workbook's
    output as a workbook."""
    for handle, number, cls, style, text in session.kids(dialog):
        if number == FILE_TYPE_COMBO and cls == "ComboBox":
            expect(text, filters[0], "selected file type")
            expect(session.ask("items %s 0" % handle, multiline=True), filters, "file types")
            return
    raise Failure("no file type box in the file dialog")


def done_text(records, sentence):
    """The Done! box of plain lines: its first line, how many of the lines
    read converted (the skipped ones by the sentence about them), then the
    command line's sentences."""
    skipped = re.search(r"(\d+) line\(s\) skipped", sentence)
    read = records + (int(skipped.group(1)) if skipped else 0)
    return "File Convert\n\n%d of %d lines converted" % (records, read) + ("\n\n" + sentence if sentence else "")


def expect_converted(session, input_path, output_path, boxes):
    """One conversion's boxes and output agree with the command line."""
    data, records, sentence = oracle(session, input_path)
    expect(boxes, [("Done!", done_text(records, sentence))], "boxes of Convert")
    expect(read(output_path), data, "output bytes")
    expect(status(session), "Records: %d" % records, "status bar after Convert")
    return records


def in_box(data):
    """A text of LF and CR LF line ends as the preview box holds it."""
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def gps_lines(count, seed=1):
    """Lines as a GPS export has them: lat,lon,id in the Netherlands, seven
    decimals, LF."""
    rng = random.Random(seed)
    return b"".join(b"%.7f,%.7f,%d\n" % (50.75 + 2.8 * rng.random(), 3.3 + 3.9 * rng.random(), i + 1)
                    for i in range(count))


def write_repeated(path, block, size):
    """A file of `size` bytes of `block` over and over (the last copy cut)."""
    with open(path, "wb") as f:
        left = size
        while left > 0:
            f.write(block[:left])
            left -= len(block)
    return path


def expect_repeated(path, unit, count, what):
    """The file is `unit` `count` times, read a piece at a time."""
    expect(os.path.getsize(path), len(unit) * count, what + ": size")
    with open(path, "rb") as f:
        for i in range(count):
            if f.read(len(unit)) != unit:
                raise Failure("%s: copy %d of the expected piece differs" % (what, i + 1))


# A mix of what real files hold: both line ends, short and long numbers,
# negative integers, a position without an integer, lines that give no
# record (skipped), a position far outside the Netherlands and an integer
# beyond 32 bits (both converted): each with its sentence in the Done! box.
SAMPLE = (b"52.1551744,5.38720621,1\r\n"
          b"52.3702157,4.8951679,-2\n"
          b"header,line\n"
          b"51.9244201,4.4777326,3,extra\n"
          b"\n"
          b"53.2193835,6.5665017\n"
          b"48.8566,2.3522,75\n"
          b"50.75,3.25,2147483647\n"
          b"52.0907,5.1214,99999999999\n")


# The text of a file ends at a zero byte in the box; the note says how much
# shows.
ZERO_BYTE_FILE = b"52.1,5.3,1\n52.2\x005.4,2\n52.3,5.5,3\n"
ZERO_BYTE_BOX = b"52.1,5.3,1\r\n52.2\r\n... first 15 bytes of 33 bytes shown, up to a zero byte"


def fixed_lines(count):
    """`count` lines of 28 bytes each."""
    return b"".join(b"52.%07d,4.%07d,%06d\n" % (i, i, i) for i in range(count))


NO_INPUT = "Error opening file\nChoose an input file with the Input File button."
NO_OUTPUT = "Error writing to file\nChoose an output file with the Output File button."

def cut(shown):
    """The box's text with each line cut after 300 characters by "…"
    (0x85 in the ANSI code page the probe reads it in)."""
    return b"\r\n".join(line[:300] + b"\x85" if len(line) > 300 else line for line in shown.split(b"\r\n"))


# The exports: a header of 940 characters before the rows.
WIDE_HEADER = b";".join(b"kolom_%03d_%s" % (i, b"x" * 5) for i in range(72))[:940]
UTF16_NOTE = (b"This file is UTF-16 text, which Convert does not read: save it as UTF-8 (in Excel: \"CSV UTF-8 "
              b"(comma delimited)\") and choose that.\r\n\r\n")

# What the preview box shows of a file: (what, the file, the box's text
# before cut()). It holds the first 1,000 lines or the first 64 KiB (65,536
# bytes), whichever is less, cut at a line end, and stops before a line
# longer than 1 KiB (1,024 bytes); when no line fits, the first bytes of the
# first line. Each line shows at most 300 characters.
PREVIEWS = [
    ("every kind of line end, and a last line without one",
     b"52.1,5.1,1\n52.2,5.2,2\r52.3,5.3,3\r\r\n52.4,5.4,4",
     b"52.1,5.1,1\r\n52.2,5.2,2\r\n52.3,5.3,3\r\n\r\n52.4,5.4,4"),
    ("exactly 1,000 lines: the whole file", fixed_lines(1000), in_box(fixed_lines(1000))),
    ("1,001 lines", fixed_lines(1001), in_box(fixed_lines(1000)) + b"... first 1,000 lines of 28.0 kB shown"),
    ("lines of 100 bytes: 64 KiB before 1,000 lines",
     b"".join(b"%099d\n" % i for i in range(700)),
     in_box(b"".join(b"%099d\n" % i for i in range(655))) + b"... first 655 lines of 70.0 kB shown"),
    ("exactly 64 KiB, lines of 1 KiB: the whole file",
     b"".join(b"%01023d\n" % i for i in range(64)), in_box(b"".join(b"%01023d\n" % i for i in range(64)))),
    # The CR of the 64th line is the 65,536th byte and its LF the next.
    ("a CR LF across the 64 KiB",
     b"".join(b"%01022d\r\n" % i for i in range(63)) + b"y" * 1023 + b"\r\nz\r\n",
     b"".join(b"%01022d\r\n" % i for i in range(63)) + b"... first 63 lines of 65.5 kB shown"),
    ("a line of exactly 1 KiB", b"9" * 1024 + b"\na\n", b"9" * 1024 + b"\r\na\r\n"),
    ("a first line longer than 1 KiB", b"7" * 70000 + b"\n",
     b"7" * 1024 + b"\r\n... first 1,024 bytes of 70.0 kB shown"),
    ("a long line after short ones", b"a\n" * 3 + b"8" * 2000,
     b"a\r\n" * 3 + b"... first 3 lines of 2.00 kB shown"),
    ("a zero byte", ZERO_BYTE_FILE, ZERO_BYTE_BOX),
    ("a header of 940 characters", WIDE_HEADER + b"\n52.1;5.3\n", WIDE_HEADER + b"\r\n52.1;5.3\r\n"),
    ("a line of exactly 300 characters, and one of 301", b"3" * 300 + b"\n" + b"4" * 301 + b"\n",
     b"3" * 300 + b"\r\n" + b"4" * 300 + b"\x85\r\n"),
    # Said to be UTF-16, and shown as text under that.
    ("UTF-16, little-endian", "\ufefflat;lon\r\n52,1;5,3\r\n".encode("utf-16-le"),
     UTF16_NOTE + b"lat;lon\r\n52,1;5,3\r\n"),
    ("UTF-16, big-endian", "\ufeffK\u00f6ln;50,9\n".encode("utf-16-be"), UTF16_NOTE + b"K\xf6ln;50,9\r\n"),
]
# Shown as UTF-8, without the mark (the probe reads the box in the ANSI
# code page, where these letters are).
UTF8_FILE = b"\xef\xbb\xbfplaats;breedte\nK\xc3\xb6ln;50,9\n"
UTF8_BOX = b"plaats;breedte\r\nK\xf6ln;50,9\r\n"


@scenario()
def start_look_and_close_box(s):
    """The dialog as it opens, its picture, and the close box."""
    expect_start_state(s)
    expect(s.ask("class " + s.main), "plexmar_Class", "window class")
    # Wine paints the caption of a dialog that is active from its start as
    # inactive; a dialog opened and cancelled makes it repaint as it is.
    # Cancelling must leave the dialog as it was.
    dialog = s.file_dialog(INPUT_FILE, OPEN_TITLE)
    s.click(dialog, 2)
    s.wait_gone(dialog, "the cancelled open dialog")
    # With no window manager, X gives the focus to whatever is under the
    # pointer when a window goes, here the bare screen where Cancel was, and
    # now and then Wine follows it and deactivates the program. A window
    # manager would hand the focus back; a click on the status bar does.
    s.click(s.main, STATUS)
    expect_start_state(s)
    shot = s.screenshot("dialog", s.main)
    # The caption's icon: our marker's red in the top left corner.
    colours = subprocess.run(["convert", shot, "-crop", "24x24+0+0", "+repage", "-unique-colors", "txt:-"],
                             stdout=subprocess.PIPE, check=True).stdout.decode()
    if "#DC1E1E" not in colours.upper():
        raise Failure("the caption shows no icon of ours (no marker red in its corner)")
    os.replace(shot, os.path.join(s.context.artifacts, "dialog.png"))

    x, y = s.close_box_point(s.main)
    s.click_at(x, y)
    expect(s.wait_exit(), 0, "exit code after the close box")


# Arguments that look like an input path, a switch and an output path.
@scenario(args=["named.csv", "/convert", "out.txt"], files={"named.csv": SAMPLE})
def arguments_change_nothing(s):
    """Started with arguments, the program looks the same and takes no path
    from them; Esc leaves it open, Alt+F4 ends it."""
    expect_start_state(s)
    boxes = s.convert(1)
    expect(boxes, [("Error!", NO_INPUT)], "Convert with no file chosen")
    expect(sorted(os.listdir(s.files)), ["named.csv"], "files after Convert")
    s.key(s.main, "Escape")
    s.settle()
    expect(s.find_window("WGS84 to RD", cls="plexmar_Class"), s.main, "the dialog after Esc")
    expect(s.app.poll(), None, "the program after Esc")
    s.key(s.main, "alt+F4")
    expect(s.wait_exit(), 0, "exit code after Alt+F4")


@scenario()
def input_dialog_and_preview(s):
    """The open dialog fills the path box and the preview, reopens on the
    path chosen last, and changes nothing when cancelled."""
    first = write(s, "first.csv", SAMPLE)
    dialog = s.file_dialog(INPUT_FILE, OPEN_TITLE)
    expect(s.file_name(dialog), b"", "open dialog's file name the first time")
    expect_filters(s, dialog, OPEN_FILTERS)
    # Only an existing file will do: the dialog says so and stays open.
    s.enter_file_name(dialog, os.path.join(s.files, "missing.csv"))
    complaint = s.wait(lambda: s.other_dialog({s.main, dialog}), "the open dialog's complaint")
    s.key(complaint, "Return")
    s.wait_gone(complaint, "the complaint")
    expect(s.text(s.main, INPUT_PATH), b"", "input path box after a missing file")
    s.enter_file_name(dialog, first)
    s.wait_gone(dialog, "the open dialog")
    expect_soon(s, lambda: s.text(s.main, INPUT_PATH), windows_path(first).encode(), "input path box")
    expect(s.text(s.main, PREVIEW), in_box(SAMPLE), "preview")

    # The preview only shows: text typed into it goes nowhere.
    s.click(s.main, PREVIEW)
    s.wait(lambda: s.focus(s.main)[0] == PREVIEW, "the focus in the preview")
    s.xdotool("type", "--delay", "5", "typed")
    # Then a click into the input path box: once the focus is there, the
    # keys before the click have been taken.
    s.click(s.main, INPUT_PATH)
    s.wait(lambda: s.focus(s.main)[0] == INPUT_PATH, "the focus in the input path box")
    expect(s.text(s.main, PREVIEW), in_box(SAMPLE), "preview after typing into it")

    dialog = s.file_dialog(INPUT_FILE, OPEN_TITLE)
    expect(s.file_name(dialog), b"first.csv", "open dialog's file name on reopening")
    s.click(dialog, 2)  # Cancel
    s.wait_gone(dialog, "the cancelled open dialog")
    expect(s.text(s.main, INPUT_PATH), windows_path(first).encode(), "input path box after Cancel")
    expect(s.text(s.main, PREVIEW), in_box(SAMPLE), "preview keeps its text after Cancel")

    s.choose_file(INPUT_FILE, OPEN_TITLE, first)
    expect(s.text(s.main, PREVIEW), in_box(SAMPLE), "preview after choosing the file again")

    # A file that cannot be read (another program holds it open, sharing
    # nothing): its path shows, and the preview says why it shows nothing
    # rather than keeping the last file's text.
    held = write(s, "held.csv", b"52.0,5.0,1\n")
    s.lock(held)
    s.choose_file(INPUT_FILE, OPEN_TITLE, held)
    s.settle()
    expect(s.text(s.main, PREVIEW), b"The file cannot be shown: Permission denied",
           "preview after choosing a file that cannot be read")
    s.unlock()

    empty = write(s, "empty.txt", b"")
    s.choose_file(INPUT_FILE, OPEN_TITLE, empty)
    expect(s.text(s.main, INPUT_PATH), windows_path(empty).encode(), "input path box, empty file")
    expect(s.text(s.main, PREVIEW), b"", "preview of an empty file")

    utf8 = write(s, "utf8.csv", UTF8_FILE)
    s.choose_file(INPUT_FILE, OPEN_TITLE, utf8)
    expect(s.text(s.main, PREVIEW), UTF8_BOX, "preview of a UTF-8 file with its byte-order mark")

    zero = write(s, "zero.xyz", ZERO_BYTE_FILE)
    s.choose_file(INPUT_FILE, OPEN_TITLE, zero)
    expect(s.text(s.main, PREVIEW), ZERO_BYTE_BOX, "preview of a file with a zero byte")

    # The save dialog: cancelled it changes nothing, and it reopens on the
    # path chosen last.
    out = os.path.join(s.files, "out.txt")
    dialog = s.file_dialog(OUTPUT_FILE, SAVE_TITLE)
    expect(s.file_name(dialog), b"", "save dialog's file name the first time")
    expect_filters(s, dialog, SAVE_FILTERS)
    s.enter_file_name(dialog, out)
    s.wait_gone(dialog, "the save dialog")
    expect_soon(s, lambda: s.text(s.main, OUTPUT_PATH), windows_path(out).encode(), "output path box")
    expect(os.path.exists(out), False, "output file made by choosing it")
    dialog = s.file_dialog(OUTPUT_FILE, SAVE_TITLE)
    expect(s.file_name(dialog), b"out.txt", "save dialog's file name on reopening")
    s.key(dialog, "Escape")
    s.wait_gone(dialog, "the cancelled save dialog")
    expect(s.text(s.main, OUTPUT_PATH), windows_path(out).encode(), "output path box after Cancel")
    expect(s.text(s.main, PREVIEW), ZERO_BYTE_BOX, "preview after the save dialog")
    # A new input clears the count, which was another file's.
    expect(status(s), "", "status bar after choosing files")


@scenario()
def preview_shows_the_beginning(s):
    """The preview box shows the file's lines, at most the first 1,000 lines
    or 64 KiB and none longer than 1 KiB, each cut after 300 characters, with
    a note when that is not the whole file; a UTF-16 file is said to be so."""
    for number, (what, data, shown) in enumerate(PREVIEWS):
        path = write(s, "preview%d.txt" % number, data)
        s.choose_file(INPUT_FILE, OPEN_TITLE, path)
        s.settle()
        expect_bytes(s.text(s.main, PREVIEW), cut(shown), "preview of a file with " + what)


@scenario()
def preview_of_big_files(s):
    """Choosing a big file shows its beginning within a second or two, and
    the program stays small: 50 MB, and 5 GB (past 4 GiB, sparse)."""
    block = gps_lines(10000)
    shown = in_box(b"".join(block.splitlines(True)[:1000]))
    big = write_repeated(os.path.join(s.files, "track.csv"), block, 50 * 1000 * 1000)
    huge = os.path.join(s.files, "long-track.csv")
    with open(huge, "wb") as f:
        f.write(block)
        f.truncate(5 * 1000 * 1000 * 1000)
    memory_at_start = s.memory()[0]
    times = []
    for path, size in ((big, "50.0 MB"), (huge, "5.00 GB")):
        wanted = shown + b"... first 1,000 lines of " + size.encode() + b" shown"
        dialog = s.file_dialog(INPUT_FILE, OPEN_TITLE)
        s.enter_file_name(dialog, path)  # ends with Return
        started = time.monotonic()
        # Each answer of the probe comes once the dialog takes messages.
        s.wait(lambda: (s.text(s.main, PREVIEW) or b"").endswith(b" shown"), "the preview of the %s file" % size,
               timeout=60)
        seconds = time.monotonic() - started
        expect_bytes(s.text(s.main, PREVIEW), wanted, "preview of the %s file" % size)
        expect(s.text(s.main, INPUT_PATH), windows_path(path).encode(), "input path box, %s file" % size)
        if seconds > 2.0:
            raise Failure("the preview of the %s file took %.1f s" % (size, seconds))
        times.append("%.2f" % seconds)
    peak = s.memory()[1]
    # About 8 MB go to the first open dialog.
    if peak - memory_at_start > 32:
        raise Failure("the program grew from %.0f MB to a peak of %.0f MB" % (memory_at_start, peak))
    note = "previews in %s s; %.0f MB at start, peak %.0f MB" % (", ".join(times), memory_at_start, peak)
    s.screenshot("preview-start", s.main)
    # The end of the box, with the note.
    s.click(s.main, PREVIEW)
    s.wait(lambda: s.focus(s.main)[0] == PREVIEW, "the focus in the preview")
    s.key(s.main, "ctrl+End")
    s.settle()
    shot = s.screenshot("preview-end", s.main)
    os.replace(shot, os.path.join(s.context.artifacts, "dialog-preview.png"))
    os.remove(big)
    os.remove(huge)
    return note


class HeldPipe:
    """A FIFO in place of a file, fed `copies` times `block` from a thread
    and held open until release(): a conversion that reads it cannot end
    before then, however fast it is."""

    # Should the program stop reading (a dialog frozen in the read, whose
    # texts the probe could not ask for), the input ends after this.
    HOLD_AT_MOST = 120

    def __init__(self, path, block, copies):
        os.remove(path)
        os.mkfifo(path)
        # Open for reading too, so that neither side's open waits for the
        # other, and a look at the file by the program (opened and closed)
        # does not end the input.
        self.fd = os.open(path, os.O_RDWR | os.O_NONBLOCK)
        self.released = threading.Event()
        self.stopped = self.held_too_long = False
        self.thread = threading.Thread(target=self._feed, args=(block, copies), daemon=True)
        self.thread.start()

    def _feed(self, block, copies):
        try:
            for _ in range(copies):
                left = memoryview(block)
                while left:
                    # The timeout only lets a stopped scenario end the feed.
                    select.select([], [self.fd], [], 0.5)
                    if self.stopped:
                        return
                    try:
                        left = left[os.write(self.fd, left):]
                    except BlockingIOError:
                        pass
            self.held_too_long = not self.released.wait(self.HOLD_AT_MOST)
        finally:
            os.close(self.fd)

    def release(self):
        """The rest of the feed, then the end of the input."""
        self.released.set()

    def close(self):
        self.stopped = True
        self.released.set()
        self.thread.join()


@scenario(cpus="0")
def convert_keeps_the_window_alive(s):
    """While Convert works on a big input (on one core, and from a pipe held
    open until every check is done, so that no conversion is too quick for
    them) the dialog answers, repaints after being covered, can be moved,
    shows a cursor of its own and takes no clicks or keys; the status bar
    shows what has been read. A double-click on Convert converts once."""
    small = write(s, "small.csv", SAMPLE)
    out = os.path.join(s.files, "out.txt")
    s.choose_file(INPUT_FILE, OPEN_TITLE, small)
    s.choose_file(OUTPUT_FILE, SAVE_TITLE, out)
    expect_converted(s, small, out, s.convert(1))

    block = gps_lines(10000)
    block_out, block_records, sentence = oracle(s, write(s, "block.csv", block))
    expect(sentence, "", "skipped lines of the block")
    # Chosen as a file, whose start the preview shows; Convert finds a pipe.
    big = write(s, "big.csv", block)
    s.choose_file(INPUT_FILE, OPEN_TITLE, big)
    copies = 1120  # about 290 MB
    latencies = []

    def answers(after):
        waited = s.ping(s.main, 1000)
        if waited is None:
            raise Failure("the dialog did not answer within a second during Convert, after %s; windows: %s" % (
                after, s.windows()))
        latencies.append(waited)
        expect(s.boxes(), [], "boxes during Convert, after %s" % after)
        shown = status(s)
        # Cleared when the input was chosen, then what has been read (of a
        # pipe, whose size is not known: megabytes).
        if not (shown == "" or re.fullmatch(r"Converting: \d+(% | MB )read", shown)):
            raise Failure("status bar during Convert, after %s: expected what was read, got %r" % (after, shown))

    def takes_no_input():
        # Enter and space on Convert (the focus is there), Alt+F4, Input
        # File, a check box, the close box and Convert again; the keys
        # first, as a click on the check box would take the focus and a
        # space after it would clear the mark again.
        s.xdotool("key", "Return", "space", "alt+F4")
        s.click(s.main, INPUT_FILE)
        s.click(s.main, OPTIONS[0])
        x, y = s.close_box_point(s.main)
        s.click_at(x, y)
        s.click(s.main, CONVERT)
        # Then a drag of the caption, which a conversion does not hold: once
        # the dialog has moved, the input before it has been taken from the
        # queue, whatever it did.
        left, top, right, bottom = s.rect(s.main)
        s.xdotool("mousemove", str(left + 150), str(top + 10), "mousedown", "1",
                  "mousemove", str(left + 190), str(top + 40), "mouseup", "1")
        try:
            s.wait(lambda: s.rect(s.main)[:2] == [left + 40, top + 30], "the dialog to move")
        finally:
            expect(s.find_window(OPEN_TITLE), None, "an open dialog from a click during Convert")
        expect(s.checked(s.main, OPTIONS[0]), False, "check mark clicked during Convert")
        expect(s.find_window(MAIN_TITLE, cls=MAIN_CLASS), s.main, "the dialog after Close during Convert")

    def repaints():
        box = s.rect(s.main, PREVIEW)
        before = s.grab(box, os.path.join(s.root, "before-cover.png"))
        cover = s.cover(box)
        s.uncover(cover)
        after = os.path.join(s.root, "after-cover.png")
        s.wait(lambda: differing_pixels(before, s.grab(box, after)) == 0, "the preview box to be painted again",
               timeout=3)

    left, top, right, bottom = s.rect(s.main, CONVERT)
    s.xdotool("mousemove", str((left + right) // 2), str((top + bottom) // 2))
    s.settle()
    cursor_before = s.cursor()
    feed = HeldPipe(big, block, copies)

    def during():
        s.xdotool("click", "--repeat", "2", "--delay", "120", "1")
        s.wait(lambda: s.cursor() != cursor_before, "a cursor of its own during Convert", timeout=5)
        answers("the double-click")
        takes_no_input()
        answers("the clicks and keys")
        repaints()
        answers("the cover")
        feed.release()

    try:
        boxes = s.convert(1, press=during, timeout=HeldPipe.HOLD_AT_MOST + 120)
    finally:
        feed.close()
    if feed.held_too_long:
        raise Failure("the checks during Convert did not end within %d s" % HeldPipe.HOLD_AT_MOST)
    expect(boxes, [("Done!", done_text(block_records * copies, ""))], "boxes of a double-click on Convert")
    expect_repeated(out, block_out, copies, "output of the big input")
    expect(status(s), "Records: %d" % (block_records * copies), "status bar after Convert")
    # Nothing of the input during the conversion acts after it either.
    expect(s.find_window(OPEN_TITLE), None, "an open dialog from a click during Convert, after it")
    expect(s.checked(s.main, OPTIONS[0]), False, "check mark clicked during Convert, after it")
    # Back to the ordinary cursor over Convert.
    left, top, right, bottom = s.rect(s.main, CONVERT)
    s.xdotool("mousemove", str((left + right) // 2 + 1), str((top + bottom) // 2))
    expect_soon(s, s.cursor, cursor_before, "cursor over Convert after the conversion")
    expect(s.boxes(), [], "boxes after the conversion")
    os.remove(big)
    os.remove(out)
    return "%.0f MB from a pipe held open, on one core; slowest answer meanwhile %d ms" % (
        len(block) * copies / 1e6, max(latencies))


@scenario()
def convert_matches_command_line(s):
    """Convert writes what the command line writes, says so in the Done! box
    (with the skipped-lines sentence) and shows the new count."""
    source = write(s, "points.csv", SAMPLE)
    # An existing, longer output file: the save dialog asks, Convert empties it.
    out = write(s, "result.txt", b"old content\n" * 100)
    s.choose_file(INPUT_FILE, OPEN_TITLE, source)
    s.choose_file(OUTPUT_FILE, SAVE_TITLE, out, replace=True)
    expect(read(out), b"old content\n" * 100, "output before Convert")

    seen_status = []

    def while_open(caption, text):
        seen_status.append(status(s))
        box = s.find_window(caption)
        shot = s.screenshot("done", s.main, box)
        os.replace(shot, os.path.join(s.context.artifacts, "dialog-done.png"))

    # The sample's box has a paragraph for each warning, as on the command line.
    _, _, said = oracle(s, source)
    expect([paragraph.split(" ")[1] for paragraph in said.split("\n\n")], ["line(s)", "record(s)", "integer(s)"],
           "paragraphs of the sample's Done! box")
    records = expect_converted(s, source, out, s.convert(1, while_open=while_open))
    expect(seen_status, ["Records: %d" % records], "status bar while the Done! box is open")

    # A clean file: the box says only how many lines converted. The example shipped
    # with the program, as a person would try it first.
    example = os.path.join(s.context.repo, "examples", "gps-export.csv")
    clean = write(s, "clean.txt", read(example))
    s.choose_file(INPUT_FILE, OPEN_TITLE, clean)
    expect_converted(s, clean, out, s.convert(1))


@scenario()
def convert_failures(s):
    """Convert with no input, with an input but no output, with an input
    that has gone and into a read-only file: only the error box, saying
    what failed and why or what to do, no file made or changed, and a
    status bar that does not contradict it."""
    boxes = s.convert(1)
    expect(boxes, [("Error!", NO_INPUT)], "Convert before choosing anything")
    expect(os.listdir(s.files), [], "files after Convert with nothing chosen")
    expect(status(s), "Not converted", "status bar after a failed Convert")

    source = write(s, "in.csv", SAMPLE)
    s.choose_file(INPUT_FILE, OPEN_TITLE, source)
    boxes = s.convert(1)
    expect(boxes, [("Error!", NO_OUTPUT)], "Convert with no output chosen")
    expect(os.listdir(s.files), ["in.csv"], "files after Convert with no output")
    data, records, sentence = oracle(s, source)
    expect(status(s), "Not converted", "status bar after Convert without an output")

    # A name without an extension is taken as typed, whichever filter.
    out = os.path.join(s.files, "out")
    s.choose_file(OUTPUT_FILE, SAVE_TITLE, out)
    expect(s.text(s.main, OUTPUT_PATH), windows_path(out).encode(), "output path box, name without extension")
    expect_converted(s, source, out, s.convert(1))
    expect(sorted(os.listdir(s.files)), ["in.csv", "out"], "files after Convert")

    # The input goes away after it was chosen: nothing else changes.
    other = write(s, "other.csv", b"52.0,5.0,1\n")
    s.choose_file(INPUT_FILE, OPEN_TITLE, other)
    os.remove(other)
    boxes = s.convert(1)
    expect(boxes, [("Error!", "Error opening file\n%s: No such file or directory" % windows_path(other))],
           "Convert of a vanished input")
    expect(read(out), data, "output after the failed Convert")
    expect(status(s), "Not converted", "status bar after the failed Convert")

    # An output that cannot be written (read-only): the box names it and
    # the reason, the file stays as it was.
    locked = write(s, "locked.txt", b"keep me\n")
    os.chmod(locked, 0o444)
    s.choose_file(INPUT_FILE, OPEN_TITLE, source)
    s.choose_file(OUTPUT_FILE, SAVE_TITLE, locked, replace=True)
    boxes = s.convert(1)
    expect(boxes, [("Error!", "Error writing to file\n%s: Permission denied" % windows_path(locked))],
           "Convert into a read-only file")
    expect(read(locked), b"keep me\n", "the read-only file after Convert")
    expect(status(s), "Not converted", "status bar after Convert into a read-only file")


@scenario()
def keyboard(s):
    """Enter opens the input dialog wherever the focus is but on a push
    button, which runs that button instead; Esc does nothing."""
    def enter_opens(title, what):
        s.key(s.main, "Return")
        dialog = s.wait_window(title)
        s.key(dialog, "Escape")
        s.wait_gone(dialog, "the dialog opened by Enter " + what)
        s.wait(lambda: s.focus(s.main)[1] == s.main, "the focus back in the dialog")

    enter_opens(OPEN_TITLE, "at start")
    s.click(s.main, PREVIEW)
    s.wait(lambda: s.focus(s.main)[0] == PREVIEW, "the focus in the preview")
    enter_opens(OPEN_TITLE, "in the preview")
    s.click(s.main, OUTPUT_PATH)
    s.wait(lambda: s.focus(s.main)[0] == OUTPUT_PATH, "the focus in the output path box")
    enter_opens(OPEN_TITLE, "in the output path box")

    s.key(s.main, "shift+Tab")  # back from the output path box ...
    s.wait(lambda: s.focus(s.main)[0] == INPUT_PATH, "the focus in the input path box")
    s.key(s.main, "shift+Tab", "shift+Tab")  # ... over Convert to Output File
    s.wait(lambda: s.focus(s.main)[0] == OUTPUT_FILE, "the focus on Output File")
    enter_opens(SAVE_TITLE, "on Output File")

    s.click(s.main, OPTIONS[2])
    s.wait(lambda: s.checked(s.main, OPTIONS[2]), "the check mark")
    enter_opens(OPEN_TITLE, "on a check box")
    s.key(s.main, "space")
    s.wait(lambda: not s.checked(s.main, OPTIONS[2]), "the check mark to clear")

    s.key(s.main, "Escape")
    s.settle()
    expect(s.app.poll(), None, "the program after Esc")
    # Back from Swap over 4010, ",", "" and the two path boxes.
    s.key(s.main, *["shift+Tab"] * 6)
    s.wait(lambda: s.focus(s.main)[0] == CONVERT, "the focus on Convert")
    s.key(s.main, "Return")  # runs Convert, with nothing chosen
    box, text = s.wait_box("Error!")
    expect(text, NO_INPUT, "the box of Convert run by Enter")
    s.dismiss(box)
    s.settle()
    expect(s.boxes(), [], "boxes after Convert by Enter")
    s.key(s.main, "alt+F4")
    expect(s.wait_exit(), 0, "exit code after Alt+F4")


# A Dutch Excel export ("CSV (puntkomma)"): a byte-order mark, semicolons,
# decimal commas, a quoted cell holding the separator, CR LF.
EXCEL_NL = (b"\xef\xbb\xbfid;naam;breedte;lengte\r\n"
            b"1;\"Dam; Amsterdam\";52,3731;4,8926\r\n"
            b"2;Domtoren;52,0907;5,1214\r\n"
            b"3;Martinitoren;53,2194;6,5680\r\n")
# An international export: commas, points, quoted cells, named columns in
# an order of their own.
INTERNATIONAL = (b"name,longitude,latitude,note\r\n"
                 b"\"Dam, Amsterdam\",4.8926,52.3731,\"a \"\"quoted\"\" note\"\r\n"
                 b"Domtoren,5.1214,52.0907,\r\n")
# A GPS logger's lines, longitude first; the same latitude first; and
# longitude first without a header in a spreadsheet's decimal commas.
LONGITUDE_FIRST = b"4.8926,52.3731,1\n5.1214,52.0907,2\n6.5680,53.2194,3\n"
LATITUDE_FIRST = b"52.3731,4.8926,1\n52.0907,5.1214,2\n53.2194,6.5680,3\n"
LONGITUDE_FIRST_NL = b"4,8926;52,3731;1\r\n5,1214;52,0907;2\r\n"


def marks(session):
    """The four boxes' marks: "", ",", Swap X and Y, RDNAPTRANS 2018."""
    return [session.checked(session.main, c) for c in BOXES]


def understood(session, input_path, *options):
    """The command line's bytes for the input and its line saying what it
    understood ("3 of 3 rows converted; latitude from column 3 ..."), which
    the Done! box holds under "File Convert"; it must say nothing else."""
    out = os.path.join(session.root, "command-line-output")
    result = subprocess.run([session.context.cli] + list(options) + [input_path, out], stderr=subprocess.PIPE)
    expect(result.returncode, 0, "command line exit code with %s" % " ".join(options))
    lines = [line[len("wgs84rd: "):] for line in result.stderr.decode().splitlines()]
    expect(len(lines), 1, "the command line's lines on stderr with %s: %r" % (" ".join(options), lines))
    return read(out), lines[0]


@scenario()
def option_boxes_convert_as_the_command_line(s):
    """Each check box with a file of the shape it is for, picked through the
    open dialog, and the marks the file got changed by hand: the output is
    the command line's bytes. "," ticks "" too, and clearing "" clears ",";
    Close on the system menu ends the program."""
    out = os.path.join(s.files, "uit.csv")
    international = write(s, "export.csv", INTERNATIONAL)
    s.choose_file(INPUT_FILE, OPEN_TITLE, international)
    s.choose_file(OUTPUT_FILE, SAVE_TITLE, out)
    expect(marks(s), [True, False, False, False], "marks of a file with named columns")
    data, said = understood(s, international, "--csv")
    expect(s.convert(1), [("Done!", "File Convert\n\n" + said)], "boxes of Convert with \"\"")
    expect_bytes(read(out), data, "output with \"\"")
    expect(status(s), "Records: 2", "status bar with \"\"")

    # Decimal commas that the file does not show in its first rows: ","
    # ticked by hand ticks "" too.
    excel = write(s, "excel-nl.csv", EXCEL_NL)
    s.choose_file(INPUT_FILE, OPEN_TITLE, excel)
    expect(marks(s), [True, True, False, False], "marks of a Dutch Excel file")
    tick(s, OPTION_QUOTES)
    expect(marks(s), [False, False, False, False], "marks after clearing \"\"")
    s.click(s.main, OPTION_COMMA)
    s.wait(lambda: s.checked(s.main, OPTION_COMMA), "the mark of \",\"")
    expect(marks(s), [True, True, False, False], "marks after ticking \",\"")

    def while_open(caption, text):
        expect(box_icon(s, s.find_window(caption)), "information", "icon of a conversion with the boxes ticked")
        shot = s.screenshot("options", s.main, s.find_window(caption))
        os.replace(shot, os.path.join(s.context.artifacts, "dialog-options.png"))
    data, said = understood(s, excel, "--csv", "--decimal-comma")
    expect(s.convert(1, while_open=while_open), [("Done!", "File Convert\n\n" + said)], "boxes of Convert with \",\"")
    expect_bytes(read(out), data, "output with \",\"")
    expect(status(s), "Records: 3", "status bar with \",\"")

    # With "Swap X and Y" a file without a header has the longitude first.
    headerless = write(s, "logger-nl.csv", LONGITUDE_FIRST_NL)
    s.choose_file(INPUT_FILE, OPEN_TITLE, headerless)
    expect(marks(s), [True, True, False, False], "marks of longitude first with decimal commas")
    tick(s, OPTION_SWAP)
    data = command_line(s, headerless, "--csv", "--decimal-comma", "--no-header", "--lat", "2", "--lon", "1")
    boxes = s.convert(1)
    expect([caption for caption, text in boxes], ["Done!"], "boxes of Convert with \",\" and Swap")
    expect(boxes[0][1].split("\n")[:3], ["File Convert", "", "2 of 2 rows converted; latitude from column 2, "
                                         "longitude from column 1; separator \";\", decimal comma"],
           "the Done! box with \",\" and Swap")
    expect_bytes(read(out), data, "output with \",\" and Swap")

    # Swap alone, in the dialog's own format, ticked as the file is chosen:
    # what the file with the two numbers exchanged gives with every box clear.
    logger = write(s, "logger.txt", LONGITUDE_FIRST)
    s.choose_file(INPUT_FILE, OPEN_TITLE, logger)
    expect(marks(s), [False, False, True, False], "marks of longitude first")
    expect(s.convert(1), [("Done!", "File Convert\n\n3 of 3 lines converted")], "boxes of Convert with Swap")
    exchanged = write(s, "exchanged.txt", LATITUDE_FIRST)
    expect_bytes(read(out), command_line(s, exchanged), "output with Swap")
    expect(status(s), "Records: 3", "status bar with Swap")

    # Every box clear again: the dialog's own conversion, byte for byte.
    source = write(s, "in.csv", SAMPLE)
    s.choose_file(INPUT_FILE, OPEN_TITLE, source)
    expect(marks(s), [False, False, False, False], "marks of the dialog's own lines")
    expect_converted(s, source, out, s.convert(1))

    # The third way out: Close on the system menu.
    s.key(s.main, "alt+space")
    s.wait(lambda: any(w.cls == "#32768" for w in s.windows()), "the system menu")
    s.xdotool("key", "c")
    expect(s.wait_exit(), 0, "exit code after Close on the system menu")


# Spreadsheet files as open-data portals export them, each with the marks
# choosing it gives ("", ",", Swap X and Y) and the command line's options
# for the same reading.
SPREADSHEETS = [
    ("semicolons-decimal-commas.csv", EXCEL_NL, [True, True, False], ["--csv", "--decimal-comma"]),
    ("comma-bom.csv", b"\xef\xbb\xbfobjectnummer,naam,latitude,longitude\r\n"
                      b"1,Domtoren,52.0907,5.1214\r\n2,Martinitoren,53.2194,6.5680\r\n", [True, False, False],
     ["--csv"]),
    ("wkt.csv", b"id;naam;x;Latitude;Longitude;WKT_LNG_LAT\r\n"
                b"1;Domtoren;136692;52,0907;5,1214;POINT (5.1214 52.0907)\r\n"
                b"2;Martinitoren;233937;;;POINT (6.5680 53.2194)\r\n", [True, True, False],
     ["--csv", "--decimal-comma"]),
    ("tabs.tsv", b"naam\tlat\tlon\r\nDomtoren\t52.0907\t5.1214\r\nMartinitoren\t53.2194\t6.5680\r\n",
     [True, False, False], ["--csv"]),
    ("latin-1.csv", b"plaats;breedte;lengte\r\nM\xfcnster;51,9607;7,6261\r\nLi\xe8ge;50,6326;5,5797\r\n"
                    b"'s-Hertogenbosch;51,6978;5,3037\r\n", [True, True, False], ["--csv", "--decimal-comma"]),
    ("quoted.csv", b"\"id\",\"naam\",\"lat\",\"lon\"\r\n\"1\",\"Dam, Amsterdam\",\"52.3731\",\"4.8926\"\r\n"
                   b"\"2\",\"Domtoren\",\"52.0907\",\"5.1214\"\r\n", [True, False, False], ["--csv"]),
    # Commas between the cells and in them: --csv alone reads the numbers
    # with a point, so "," must be ticked.
    ("comma-quoted-decimal-commas.csv", b"naam,lat,lon\r\n\"Domtoren\",\"52,0907\",\"5,1214\"\r\n"
                                        b"\"Martinitoren\",\"53,2194\",\"6,5680\"\r\n", [True, True, False],
     ["--csv", "--decimal-comma"]),
]


@scenario()
def spreadsheets_convert_on_the_first_try(s):
    """Each spreadsheet shape, chosen as it is and converted with no box
    touched: the boxes it needs are ticked as it is chosen, the first
    Convert gives the command line's bytes, and the Done! box says how many
    rows converted and from which columns."""
    out = os.path.join(s.files, "uit.csv")
    s.choose_file(OUTPUT_FILE, SAVE_TITLE, out)
    for name, data, wanted_marks, options in SPREADSHEETS:
        path = write(s, name, data)
        s.choose_file(INPUT_FILE, OPEN_TITLE, path)
        expect(marks(s), wanted_marks + [False], "marks of " + name)
        expect(status(s), "", "status bar after choosing " + name)
        wanted, said = understood(s, path, *options)

        def while_open(caption, text):
            if name == "wkt.csv":
                shot = s.screenshot("first-try", s.main, s.find_window(caption))
                os.replace(shot, os.path.join(s.context.artifacts, "dialog-first-try.png"))
        expect(s.convert(1, while_open=while_open), [("Done!", "File Convert\n\n" + said)],
               "boxes of the first Convert of " + name)
        expect_bytes(read(out), wanted, "output of " + name)
        rows = int(said.split(" ")[0])
        expect(status(s), "Records: %d" % rows, "status bar after " + name)


@scenario()
def done_box_names_the_box_to_tick(s):
    """A file whose box the user cleared gets the exclamation icon and a
    last sentence naming the box; a file of which nothing converts is an
    error. An ordinary file keeps the information icon."""
    out = os.path.join(s.files, "out.txt")
    s.choose_file(OUTPUT_FILE, SAVE_TITLE, out)
    cases = [
        ("excel-nl.csv", EXCEL_NL, (OPTION_COMMA, OPTION_QUOTES),
         "The file looks like a spreadsheet file with decimal commas: tick the \",\" box and convert again."),
        ("logger.txt", LONGITUDE_FIRST, (OPTION_SWAP,),
         "The values look like longitude first: tick the \"Swap X and Y\" box and convert again."),
    ]
    for name, data, cleared, sentence in cases:
        path = write(s, name, data)
        s.choose_file(INPUT_FILE, OPEN_TITLE, path)
        tick(s, *cleared)
        expect(marks(s), [False, False, False, False], "marks after clearing the boxes of " + name)
        _, records, said = oracle(s, path)
        wanted = done_text(records, said) + "\n\n" + sentence
        icons = []

        def while_open(caption, text):
            icons.append(box_icon(s, s.find_window(caption)))
            if name == "excel-nl.csv":
                shot = s.screenshot("hint", s.main, s.find_window(caption))
                os.replace(shot, os.path.join(s.context.artifacts, "dialog-hint.png"))
        expect(s.convert(1, while_open=while_open), [("Done!", wanted)], "boxes of Convert of " + name)
        expect(icons, ["exclamation"], "icon of the Done! box of " + name)
        expect(read(out), command_line(s, path), "output of " + name)
        expect(status(s), "Records: %d" % records, "status bar after " + name)

    # Its box cleared, a tab-separated file converts nothing: the error
    # names the box.
    tabs = write(s, "export.tsv", b"naam\tlat\tlon\r\nDom\t52.0907\t5.1214\r\n")
    s.choose_file(INPUT_FILE, OPEN_TITLE, tabs)
    tick(s, OPTION_QUOTES)
    before = read(out)
    expect(s.convert(1), [("Error!", "Nothing converted\nNot one of the 2 lines was converted: none has a latitude "
                                     "and longitude (first: line 1).\n\nThe file looks like a spreadsheet file: tick "
                                     "the \"\" box and convert again.\n\nThe output file was left as it was.")],
           "boxes of Convert of a tab-separated file read as lines")
    expect(read(out), before, "output after converting nothing")

    source = write(s, "in.csv", SAMPLE)
    s.choose_file(INPUT_FILE, OPEN_TITLE, source)
    icons = []
    expect_converted(s, source, out, s.convert(1, while_open=lambda caption, text: icons.append(
        box_icon(s, s.find_window(caption)))))
    expect(icons, ["information"], "icon of an ordinary Done! box")


# Files that hold no position: each keeps yesterday's output as it was.
NOTHING_CONVERTED = [
    ("adressen.txt", b"Dorpsstraat 1, Utrecht\r\nKerkweg 2, Gouda\r\n",
     "Nothing converted\nNot one of the 2 lines was converted: none has a latitude and longitude (first: line 1)."
     "\n\nEach line needs a latitude and a longitude in decimal degrees with a point, such as 52.1551744,5.38720621; "
     "a spreadsheet file needs the \"\" box."),
    ("leeg.txt", b"", "Nothing converted\nThe input is empty: there is nothing to convert.\n\nChoose a file of "
                      "latitudes and longitudes with the Input File button."),
    ("binair.dat", random.Random(7).randbytes(4096), None),
    ("rd.csv", b"x;y;naam\r\n155000;463000;Amersfoort\r\n136692;455843;Domtoren\r\n", None),
]


@scenario()
def nothing_converted_keeps_the_output(s):
    """A file of addresses, an empty file, a binary file and a file already
    in RD: the error box says why and what to do (naming RD coordinates as
    such), no Done! box shows, the output keeps yesterday's bytes and the
    status bar says "Not converted"."""
    yesterday = b"155000.000000, 463000.000000, 7 \r\n" * 3
    out = write(s, "uitvoer.txt", yesterday)
    s.choose_file(OUTPUT_FILE, SAVE_TITLE, out, replace=True)
    for name, data, wanted in NOTHING_CONVERTED:
        path = write(s, name, data)
        s.choose_file(INPUT_FILE, OPEN_TITLE, path)

        def while_open(caption, text):
            expect(status(s), "Not converted", "status bar while the box of %s is open" % name)
            if name == "rd.csv":
                shot = s.screenshot("nothing", s.main, s.find_window(caption))
                os.replace(shot, os.path.join(s.context.artifacts, "dialog-nothing.png"))
        boxes = s.convert(1, while_open=while_open)
        expect([caption for caption, text in boxes], ["Error!"], "boxes of Convert of " + name)
        text = boxes[0][1]
        if name != "binair.dat":  # whatever a binary file looks like, it is not converted
            expect(text.startswith("Nothing converted\n"), True, "first line of the box of %s: %r" % (name, text))
            expect(text.endswith("\n\nThe output file was left as it was."), True, "last line of the box of %s: %r"
                   % (name, text))
        if wanted is not None:
            expect(text, wanted + "\n\nThe output file was left as it was.", "the box of " + name)
        if name == "rd.csv":
            expect("The file holds RD coordinates (x and y in metres), not latitude and longitude" in text, True,
                   "the box of a file in RD names it: %r" % text)
        expect(read(out), yesterday, "output after converting " + name)
        expect(status(s), "Not converted", "status bar after converting " + name)

    # Lines of RD coordinates read as latitudes convert, as they always
    # did, but the box says what the file is.
    lines = write(s, "rd-regels.txt", b"155000.000,463000.000,1\r\n136692.000,455843.000,2\r\n")
    s.choose_file(INPUT_FILE, OPEN_TITLE, lines)
    _, records, said = oracle(s, lines)
    expect(s.convert(1), [("Done!", done_text(records, said) + "\n\nThe file looks like RD coordinates already (x "
                                    "and y in metres), not latitude and longitude: it needs no converting.")],
           "boxes of Convert of RD lines")
    expect(read(out), command_line(s, lines), "output of RD lines")


@scenario()
def rdnaptrans_box(s):
    """Box 4010 sits right of "," and after it in the tab order, starts
    clear and stays as set when a file is chosen; ticked, Convert gives the
    command line's --method rdnaptrans bytes for lines and for a
    spreadsheet file."""
    comma = s.rect(s.main, OPTION_COMMA)
    box = s.rect(s.main, OPTION_RDNAPTRANS)
    swap = s.rect(s.main, OPTION_SWAP)
    convert = s.rect(s.main, CONVERT)
    expect(box[0] > comma[2] and abs(box[1] - comma[1]) <= 1, True,
           "box 4010 %r right of \",\" %r on its line" % (box, comma))
    expect(box[1] >= swap[3] and box[3] <= convert[1], True, "box 4010 %r between Swap %r and Convert %r" % (
        box, swap, convert))
    captions = {number: text for handle, number, cls, style, text in s.kids(s.main)}
    expect(captions[OPTION_RDNAPTRANS], "RDNAPTRANS 2018 (1 mm)", "caption of box 4010")

    # The tab order: "", ",", then 4010, then Swap X and Y.
    tick(s, OPTION_SWAP, OPTION_SWAP)
    s.wait(lambda: s.focus(s.main)[0] == OPTION_SWAP, "the focus on Swap")
    s.key(s.main, "shift+Tab")
    s.wait(lambda: s.focus(s.main)[0] == OPTION_RDNAPTRANS, "the focus on 4010 before Swap")
    s.key(s.main, "shift+Tab")
    s.wait(lambda: s.focus(s.main)[0] == OPTION_COMMA, "the focus on \",\" before 4010")
    s.key(s.main, "Tab")
    s.wait(lambda: s.focus(s.main)[0] == OPTION_RDNAPTRANS, "the focus on 4010 after \",\"")
    s.key(s.main, "space")
    s.wait(lambda: s.checked(s.main, OPTION_RDNAPTRANS), "the mark of 4010")

    out = os.path.join(s.files, "uit.txt")
    s.choose_file(OUTPUT_FILE, SAVE_TITLE, out)
    source = write(s, "in.csv", SAMPLE)
    s.choose_file(INPUT_FILE, OPEN_TITLE, source)
    expect(marks(s), [False, False, False, True], "marks of lines with 4010 ticked")
    _, records, said = oracle(s, source)

    def while_open(caption, text):
        shot = s.screenshot("rdnaptrans", s.main, s.find_window(caption))
        os.replace(shot, os.path.join(s.context.artifacts, "dialog-rdnaptrans.png"))
    expect(s.convert(1, while_open=while_open), [("Done!", done_text(records, said))], "boxes of Convert with 4010")
    expect_bytes(read(out), command_line(s, source, "--method", "rdnaptrans"), "output of lines with 4010")
    expect(read(out) != command_line(s, source), True, "4010 gives other bytes than the polynomial")

    excel = write(s, "excel-nl.csv", EXCEL_NL)
    s.choose_file(INPUT_FILE, OPEN_TITLE, excel)
    expect(marks(s), [True, True, False, True], "marks of a Dutch Excel file with 4010 ticked")
    data, said = understood(s, excel, "--csv", "--decimal-comma", "--method", "rdnaptrans")
    expect(s.convert(1), [("Done!", "File Convert\n\n" + said)], "boxes of Convert of a spreadsheet file with 4010")
    expect_bytes(read(out), data, "output of a spreadsheet file with 4010")

    # Cleared, the polynomial again.
    tick(s, OPTION_RDNAPTRANS)
    expect(s.convert(1)[0][0], "Done!", "Convert with 4010 cleared")
    expect_bytes(read(out), command_line(s, excel, "--csv", "--decimal-comma"), "output with 4010 cleared")


@scenario()
def boxes_have_tooltips(s):
    """Resting the pointer on each of the four boxes shows a tooltip saying
    what it does."""
    wanted = {
        OPTION_QUOTES: "The file is a spreadsheet file (CSV, or an Excel workbook) with a header: every column is "
                       "kept, and rd_x and rd_y are added.",
        OPTION_COMMA: "The spreadsheet file has decimal commas, as Dutch Excel writes it (52,1551744); ticks \"\" too.",
        OPTION_SWAP: "The longitude comes first (5.38720621,52.1551744), in each line or in a spreadsheet file "
                     "without a header.",
        OPTION_RDNAPTRANS: "NSGI's official transformation RDNAPTRANS 2018, within 1 mm (its grid is built in), "
                           "instead of the approximation, which is within 0.7 m.",
    }
    for control, text in wanted.items():
        left, top, right, bottom = s.rect(s.main, control)
        # Off the box first, so that the tip of the last one goes.
        s.xdotool("mousemove", str(left + 4), str(bottom + 40))
        s.wait(lambda: not s.find_visible_tooltip(), "the last tooltip to go")
        s.xdotool("mousemove", str((left + right) // 2), str((top + bottom) // 2))
        tip = s.wait(s.find_visible_tooltip, "the tooltip of box %d" % control)
        expect(s.text(tip).decode("latin-1"), text, "the tooltip of box %d" % control)
        if control == OPTION_RDNAPTRANS:
            shot = s.screenshot("tooltip", s.main, tip)
            os.replace(shot, os.path.join(s.context.artifacts, "dialog-tooltip.png"))


@scenario()
def status_bar_shows_progress(s):
    """While Convert reads, the status bar shows how much of the input it
    has read; at the end the count; a new input clears it. The input is a
    pipe that the test feeds: the conversion waits on it, so the progress
    is seen however fast the machine is."""
    block = gps_lines(10000)
    out = os.path.join(s.files, "uit.txt")
    feed = write(s, "feed.csv", block)
    s.choose_file(INPUT_FILE, OPEN_TITLE, feed)
    s.choose_file(OUTPUT_FILE, SAVE_TITLE, out)
    # Chosen as a file (the preview reads its start), fed as a pipe.
    os.remove(feed)
    os.mkfifo(feed)
    first, rest = 40, 20  # copies of the block before and after the progress is seen
    seen = threading.Event()
    feed_timeout = 60
    fed = []

    # Held open for reading and writing, the pipe never looks ended to the
    # program before the test closes it, and a look at it that opens and
    # closes it takes nothing.
    pipe = os.open(feed, os.O_RDWR)

    def feeder():
        try:
            for i in range(first + rest):
                if i == first:
                    seen.wait(feed_timeout)
                view = memoryview(block)
                while view:
                    view = view[os.write(pipe, view):]
            fed.append(True)
        finally:
            os.close(pipe)

    writer = threading.Thread(target=feeder, daemon=True)
    writer.start()
    s.click(s.main, CONVERT)
    shown = s.wait(lambda: re.fullmatch(r"Converting: (\d+) MB read", status(s)), "progress in the status bar",
                   timeout=60)
    megabytes = int(shown.group(1))
    if megabytes > len(block) * first // 1000000:
        raise Failure("the status bar says %d MB read of the %d MB fed" % (megabytes, len(block) * first // 1000000))
    shot = s.screenshot("progress", s.main)
    os.replace(shot, os.path.join(s.context.artifacts, "dialog-progress.png"))
    seen.set()
    box, text = s.wait_box("Done!")
    s.dismiss(box)
    writer.join(10)
    expect(fed, [True], "the pipe fed to its end")
    expect(status(s), "Records: %d" % (10000 * (first + rest)), "status bar after Convert")
    os.remove(feed)
    again = write(s, "again.csv", block)
    s.choose_file(INPUT_FILE, OPEN_TITLE, again)
    expect(status(s), "", "status bar after choosing a new input")


@scenario()
def output_that_is_the_input_is_refused(s):
    """The input chosen as the output, by its name or through a hard link:
    Convert refuses before reading, and the file is untouched."""
    source = write(s, "gps.csv", SAMPLE)
    link = os.path.join(s.files, "link.csv")
    os.link(source, link)
    s.choose_file(INPUT_FILE, OPEN_TITLE, source)
    for output in (source, link):
        s.choose_file(OUTPUT_FILE, SAVE_TITLE, output, replace=True)
        wanted = ("Error writing to file\n%s is the input file, which would be lost: choose another output file "
                  "with the Output File button." % windows_path(output))
        expect(s.convert(1), [("Error!", wanted)], "boxes of Convert into " + os.path.basename(output))
        expect(read(source), SAMPLE, "the input after Convert into " + os.path.basename(output))
        expect(sorted(os.listdir(s.files)), ["gps.csv", "link.csv"], "files after the refused Convert")
        expect(status(s), "Not converted", "status bar after the refused Convert")


@scenario()
def folder_outside_the_ansi_code_page(s):
    """A file in a folder whose name the ANSI code page cannot hold opens,
    shows in the preview and converts, and its path shows as picked."""
    folder = os.path.join(s.files, "\u0141\u00f3d\u017a project")
    os.makedirs(folder)
    source = os.path.join(folder, "punten.csv")
    with open(source, "wb") as f:
        f.write(SAMPLE)
    out = os.path.join(folder, "uit.txt")
    s.choose_file(INPUT_FILE, OPEN_TITLE, source)
    expect(s.path_text(s.main, INPUT_PATH), windows_path(source), "input path box")
    expect(s.text(s.main, PREVIEW), in_box(SAMPLE), "preview of the file")
    s.choose_file(OUTPUT_FILE, SAVE_TITLE, out)
    expect_converted(s, source, out, s.convert(1))
    expect(sorted(os.listdir(folder)), ["punten.csv", "uit.txt"], "files in the folder")

    # A failure names the file as picked.
    os.remove(source)
    s.click(s.main, CONVERT)
    box, _ = s.wait_box("Error!")
    expect(s.wide_text(box, 65535), "Error opening file\n%s: No such file or directory" % windows_path(source),
           "the box of a vanished input")
    s.dismiss(box)


@scenario()
def boxes_belong_to_the_dialog(s):
    """The Done! box is owned by the dialog and centred on it; while it is
    open the dialog takes no input, so a click on Convert starts no second
    conversion and no second box."""
    source = write(s, "in.csv", SAMPLE)
    out = os.path.join(s.files, "out.txt")
    s.choose_file(INPUT_FILE, OPEN_TITLE, source)
    s.choose_file(OUTPUT_FILE, SAVE_TITLE, out)
    data, records, _ = oracle(s, source)

    s.click(s.main, CONVERT)
    box, text = s.wait_box("Done!")
    expect(s.owner(box), s.main, "owner of the Done! box")
    expect([w.enabled for w in s.windows() if w.handle == s.main], [False], "the dialog while the box is open")
    left, top, right, bottom = s.rect(s.main)
    box_left, box_top, box_right, box_bottom = s.rect(box)
    for what, middle, box_middle in (("across", (left + right) // 2, (box_left + box_right) // 2),
                                     ("down", (top + bottom) // 2, (box_top + box_bottom) // 2)):
        if abs(middle - box_middle) > 2:
            raise Failure("the box is not centred on the dialog %s: %d against %d" % (what, box_middle, middle))

    # The file grows; a click on Convert meanwhile does nothing. The click
    # on OK that follows it is taken after it, by the same thread: once the
    # box is gone, the click on Convert has been dealt with.
    write(s, "in.csv", SAMPLE + b"52.0,5.0,1\n")
    s.click(s.main, CONVERT)
    expect([b[0] for b in s.boxes()], [box], "boxes after a click on Convert with the box open")
    s.dismiss(box)
    s.settle()
    expect(s.boxes(), [], "boxes after closing the box")
    expect(read(out), data, "output after the click")
    expect(status(s), "Records: %d" % records, "status bar after closing the box")


# The workbook tests' own: Dutch headers, number cells and text with decimal
# commas, a formula, a date, a bold header and a second sheet.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "xlsx"))
import workbooks  # noqa: E402

WORKBOOK_PREVIEW = (b"An Excel workbook (its cells are not shown here).\r\n\r\nConvert adds rd_x and rd_y right of "
                    b"the first\r\nsheet's columns, in a new workbook; every other\r\ncell, sheet and style stays "
                    b"as it is.")


@scenario()
def workbook_through_the_dialog(s):
    """The openpyxl workbook chosen through the open dialog: "" ticked, the
    preview saying what it is, the save dialog offering a workbook under
    the input's name, a name typed without an extension taking .xlsx;
    Convert writes the command line's --xlsx bytes and its line in the Done!
    box. A workbook with an error value where a position is shows the
    command line's sentence in the error box and keeps the output."""
    source = os.path.join(s.files, "meetpunten.xlsx")
    workbooks.make_workbook(source)
    s.choose_file(INPUT_FILE, OPEN_TITLE, source)
    expect(marks(s), [True, False, False, False], "marks of a workbook")
    expect(s.text(s.main, PREVIEW), WORKBOOK_PREVIEW, "preview of a workbook")
    s.screenshot("workbook-chosen", s.main)

    dialog = s.file_dialog(OUTPUT_FILE, SAVE_TITLE)
    expect_filters(s, dialog, WORKBOOK_FILTERS)
    expect(s.path_text(s.file_name_box(dialog)), "meetpunten_rd.xlsx", "the name the save dialog proposes")
    out = os.path.join(s.files, "resultaat.xlsx")
    s.enter_file_name(dialog, out[:-len(".xlsx")])
    s.wait_gone(dialog, "the save dialog")
    s.wait(lambda: s.path_text(s.main, OUTPUT_PATH) == windows_path(out), "the output path with .xlsx added")

    # The Done! box: the command line's last line (what it understood) first,
    # then its sentences (two rows hold no position).
    result = subprocess.run([s.context.cli, "--xlsx", source, os.path.join(s.root, "command-line.xlsx")],
                            stderr=subprocess.PIPE)
    expect(result.returncode, 0, "the command line's exit status for the workbook")
    wanted = read(os.path.join(s.root, "command-line.xlsx"))
    lines = [line[len("wgs84rd: "):] for line in result.stderr.decode().splitlines()]
    said = "\n\n".join(lines[-1:] + lines[:-1])

    def while_open(caption, text):
        shot = s.screenshot("workbook", s.main, s.find_window(caption))
        os.replace(shot, os.path.join(s.context.artifacts, "dialog-workbook.png"))
    expect(s.convert(1, while_open=while_open), [("Done!", "File Convert\n\n" + said)], "boxes of the workbook")
    expect_bytes(read(out), wanted, "output of the workbook")
    expect(status(s), "Records: %d" % int(lines[-1].split(" ")[0]), "status bar after the workbook")

    bad = os.path.join(s.files, "fout.xlsx")
    book = workbooks.openpyxl.load_workbook(source)
    book["Meetpunten"]["C4"] = "#N/A"
    book.save(bad)
    result = subprocess.run([s.context.cli, "--xlsx", bad, os.path.join(s.root, "refused.xlsx")],
                            stderr=subprocess.PIPE)
    expect(result.returncode, 3, "the command line's exit status for the error value")
    sentence = result.stderr.decode().strip()[len("wgs84rd: "):]
    s.choose_file(INPUT_FILE, OPEN_TITLE, bad)
    expect(s.convert(1), [("Error!", sentence + "\n\nThe output file was left as it was.")], "boxes of the bad workbook")
    expect_bytes(read(out), wanted, "output after the bad workbook")
    expect(status(s), "Not converted", "status bar after the bad workbook")

    # A workbook with macros keeps its extension, which Excel opens them by;
    # the save dialog cancelled keeps the output chosen.
    macros = os.path.join(s.files, "macros.xlsm")
    with open(macros, "wb") as f:
        f.write(read(source))
    s.choose_file(INPUT_FILE, OPEN_TITLE, macros)
    expect(marks(s), [True, False, False, False], "marks of a workbook with macros")
    dialog = s.file_dialog(OUTPUT_FILE, SAVE_TITLE)
    expect_filters(s, dialog, ["Excel Macro-Enabled Workbook (*.xlsm)", "All Files (*.*)"])
    expect(s.path_text(s.file_name_box(dialog)), "resultaat.xlsm", "the name proposed for a workbook with macros")
    s.key(dialog, "Escape")
    s.wait_gone(dialog, "the save dialog")
    expect(s.path_text(s.main, OUTPUT_PATH), windows_path(out), "the output path after the cancelled save dialog")

    # Columns named for positions that hold none: nothing converted, said as
    # for any file, with what a workbook needs.
    addresses = os.path.join(s.files, "adressen.xlsx")
    book = workbooks.openpyxl.Workbook()
    book.active.append(["naam", "breedte", "lengte"])
    book.active.append(["Dom", "Domplein 21", "Utrecht"])
    book.save(addresses)
    s.choose_file(INPUT_FILE, OPEN_TITLE, addresses)
    [(caption, text)] = s.convert(1)
    expect(caption, "Error!", "the box of a workbook without positions")
    expect(text.startswith("Nothing converted\n") and text.endswith(
        "\n\nThe first sheet needs a column of latitudes and one of longitudes in decimal degrees, such as 52.1551744 "
        "and 5.38720621; the command line's --sheet converts another sheet.\n\nThe output file was left as it was."),
        True, "the box of a workbook without positions: %r" % text)
    expect_bytes(read(out), wanted, "output after the workbook without positions")


class Context:
    def __init__(self, options):
        self.work = options.work
        self.template = options.template
        self.exe = options.exe
        self.probe = options.probe
        self.cli = options.cli
        self.artifacts = options.artifacts
        self.repo = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def run_one(context, function):
    started = time.time()
    name = function.__name__
    try:
        with Session(context, name, function.args, function.files, function.cpus) as session:
            try:
                note = function(session) or ""
            except Exception:
                try:
                    session.screenshot("failure")
                except Exception:
                    pass
                raise
        return name, True, time.time() - started, note
    except Failure as failure:
        return name, False, time.time() - started, str(failure)
    except Exception:
        return name, False, time.time() - started, traceback.format_exc()


def main():
    parser = argparse.ArgumentParser()
    for option in ("work", "template", "exe", "probe", "cli", "artifacts"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("names", nargs="*")
    options = parser.parse_args()
    context = Context(options)
    os.makedirs(context.artifacts, exist_ok=True)

    chosen = [f for f in SCENARIOS if not options.names or f.__name__ in options.names]
    passed = failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        for name, ok, seconds, message in pool.map(lambda f: run_one(context, f), chosen):
            if ok:
                passed += 1
                print("PASS %-32s %5.1f s%s" % (name, seconds, "  (%s)" % message if message else ""), flush=True)
            else:
                failed += 1
                print("FAIL %-32s %5.1f s\n     %s" % (name, seconds, message.strip().replace("\n", "\n     ")),
                      flush=True)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed or not chosen else 0


if __name__ == "__main__":
    sys.exit(main())

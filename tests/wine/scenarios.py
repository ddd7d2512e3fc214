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
import subprocess
import sys
import time
import traceback

from driver import (CONVERT, INPUT_FILE, INPUT_PATH, OPTIONS, OUTPUT_FILE, OUTPUT_PATH, PREVIEW, STATUS, Failure,
                    Session, windows_path)

OPEN_TITLE = "Select file to open"
SAVE_TITLE = "Select file to save"
FILE_TYPE_COMBO = 1136  # the file dialogs' "Files of type" box

SCENARIOS = []


def scenario(args=(), files=None):
    """Registers a scenario; `args` go on the program's command line and
    `files` (name: bytes) are in its folder before it starts."""
    def register(function):
        function.args, function.files = list(args), dict(files or {})
        SCENARIOS.append(function)
        return function
    return register


def expect(actual, wanted, what):
    if actual != wanted:
        raise Failure("%s: expected %r, got %r" % (what, wanted, actual))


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
    of records, and the skipped-lines sentence ("" when none)."""
    out = os.path.join(session.root, "oracle.txt")
    result = subprocess.run([session.context.cli, input_path, out], stderr=subprocess.PIPE)
    expect(result.returncode, 0, "command line exit code")
    data = read(out)
    sentence = result.stderr.decode().strip()
    prefix = "wgs84rd: "
    if sentence.startswith(prefix):
        sentence = sentence[len(prefix):]
    return data, data.count(b"\n"), sentence


def status(session):
    return session.text(session.main, STATUS).decode()


def expect_start_state(session):
    expect(status(session), "Records: 0", "status bar at start")
    expect_soon(session, lambda: session.focus(session.main), (INPUT_FILE, session.main), "focus at start")
    for control in (INPUT_PATH, OUTPUT_PATH, PREVIEW):
        expect(session.text(session.main, control), b"", "text of control %d at start" % control)
    for control in OPTIONS:
        expect(session.checked(session.main, control), False, "check mark of %d at start" % control)


def expect_filters(session, dialog):
    """Both file dialogs offer our text files first, and selected."""
    for handle, number, cls, style, text in session.kids(dialog):
        if number == FILE_TYPE_COMBO and cls == "ComboBox":
            expect(text, "Text (*.csv, *.txt *.xyz)", "selected file type")
            expect(session.ask("items %s 0" % handle, multiline=True),
                   ["Text (*.csv, *.txt *.xyz)", "All Files (*.*)"], "file types")
            return
    raise Failure("no file type box in the file dialog")


def expect_converted(session, input_path, output_path, boxes):
    """One conversion's boxes and output agree with the command line."""
    data, records, sentence = oracle(session, input_path)
    text = "File Convert" + ("\n\n" + sentence if sentence else "")
    expect(boxes, [("Done!", text)], "boxes of Convert")
    expect(read(output_path), data, "output bytes")
    expect(status(session), "Records: %d" % records, "status bar after Convert")
    return records


# A mix of what real files hold: both line ends, short and long numbers,
# negative integers, a position without an integer, and lines that give no
# record (skipped, with their sentence in the Done! box).
SAMPLE = (b"52.1551744,5.38720621,1\r\n"
          b"52.3702157,4.8951679,-2\n"
          b"header,line\n"
          b"51.9244201,4.4777326,3,extra\n"
          b"\n"
          b"53.2193835,6.5665017\n"
          b"50.75,3.25,2147483647\n")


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
    expect(boxes, [("Error!", "Error opening file")], "Convert with no file chosen")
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
    expect_filters(s, dialog)
    # Only an existing file will do: the dialog says so and stays open.
    s.enter_file_name(dialog, os.path.join(s.files, "missing.csv"))
    complaint = s.wait(lambda: s.other_dialog({s.main, dialog}), "the open dialog's complaint")
    s.key(complaint, "Return")
    s.wait_gone(complaint, "the complaint")
    expect(s.text(s.main, INPUT_PATH), b"", "input path box after a missing file")
    s.enter_file_name(dialog, first)
    s.wait_gone(dialog, "the open dialog")
    expect_soon(s, lambda: s.text(s.main, INPUT_PATH), windows_path(first).encode(), "input path box")
    expect(s.text(s.main, PREVIEW), SAMPLE, "preview")

    # Text typed into the preview is the user's; choosing the file again
    # brings the file's text back.
    s.click(s.main, PREVIEW)
    s.xdotool("type", "--delay", "5", "typed")
    s.wait(lambda: b"typed" in s.text(s.main, PREVIEW), "the typed text in the preview")

    dialog = s.file_dialog(INPUT_FILE, OPEN_TITLE)
    expect(s.file_name(dialog), b"first.csv", "open dialog's file name on reopening")
    s.click(dialog, 2)  # Cancel
    s.wait_gone(dialog, "the cancelled open dialog")
    expect(s.text(s.main, INPUT_PATH), windows_path(first).encode(), "input path box after Cancel")
    expect(b"typed" in s.text(s.main, PREVIEW), True, "preview keeps its text after Cancel")

    s.choose_file(INPUT_FILE, OPEN_TITLE, first)
    expect(s.text(s.main, PREVIEW), SAMPLE, "preview after choosing the file again")

    empty = write(s, "empty.txt", b"")
    s.choose_file(INPUT_FILE, OPEN_TITLE, empty)
    expect(s.text(s.main, INPUT_PATH), windows_path(empty).encode(), "input path box, empty file")
    expect(s.text(s.main, PREVIEW), b"", "preview of an empty file")

    zero = write(s, "zero.xyz", b"52.1,5.3,1\n52.2\x005.4,2\n52.3,5.5,3\n")
    s.choose_file(INPUT_FILE, OPEN_TITLE, zero)
    expect(s.text(s.main, PREVIEW), b"52.1,5.3,1\n52.2", "preview of a file with a zero byte")

    # The save dialog: cancelled it changes nothing, and it reopens on the
    # path chosen last.
    out = os.path.join(s.files, "out.txt")
    dialog = s.file_dialog(OUTPUT_FILE, SAVE_TITLE)
    expect(s.file_name(dialog), b"", "save dialog's file name the first time")
    expect_filters(s, dialog)
    s.enter_file_name(dialog, out)
    s.wait_gone(dialog, "the save dialog")
    expect_soon(s, lambda: s.text(s.main, OUTPUT_PATH), windows_path(out).encode(), "output path box")
    expect(os.path.exists(out), False, "output file made by choosing it")
    dialog = s.file_dialog(OUTPUT_FILE, SAVE_TITLE)
    expect(s.file_name(dialog), b"out.txt", "save dialog's file name on reopening")
    s.key(dialog, "Escape")
    s.wait_gone(dialog, "the cancelled save dialog")
    expect(s.text(s.main, OUTPUT_PATH), windows_path(out).encode(), "output path box after Cancel")
    expect(s.text(s.main, PREVIEW), b"52.1,5.3,1\n52.2", "preview after the save dialog")
    expect(status(s), "Records: 0", "status bar after choosing files")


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

    records = expect_converted(s, source, out, s.convert(1, while_open=while_open))
    expect(seen_status, ["Records: %d" % records], "status bar while the Done! box is open")

    # A clean file: the box says only "File Convert". The example shipped
    # with the program, as a person would try it first.
    example = os.path.join(s.context.repo, "examples", "gps-export.csv")
    clean = write(s, "clean.txt", read(example))
    s.choose_file(INPUT_FILE, OPEN_TITLE, clean)
    expect_converted(s, clean, out, s.convert(1))


@scenario()
def convert_failures(s):
    """Convert with no input, with an input but no output, and with an input
    that has gone: only the error box, no file made, the right count."""
    boxes = s.convert(1)
    expect(boxes, [("Error!", "Error opening file")], "Convert before choosing anything")
    expect(os.listdir(s.files), [], "files after Convert with nothing chosen")
    expect(status(s), "Records: 0", "status bar after a failed Convert")

    source = write(s, "in.csv", SAMPLE)
    s.choose_file(INPUT_FILE, OPEN_TITLE, source)
    boxes = s.convert(1)
    expect(boxes, [("Error!", "Error writing to file")], "Convert with no output chosen")
    expect(os.listdir(s.files), ["in.csv"], "files after Convert with no output")
    data, records, sentence = oracle(s, source)
    expect(status(s), "Records: %d" % records, "status bar after reading without an output")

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
    expect(boxes, [("Error!", "Error opening file")], "Convert of a vanished input")
    expect(read(out), data, "output after the failed Convert")
    expect(status(s), "Records: %d" % records, "status bar after the failed Convert")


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
    s.key(s.main, "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab")
    s.wait(lambda: s.focus(s.main)[0] == CONVERT, "the focus on Convert")
    s.key(s.main, "Return")  # runs Convert, with nothing chosen
    box, text = s.wait_box("Error!")
    expect(text, "Error opening file", "the box of Convert run by Enter")
    s.dismiss(box)
    s.settle()
    expect(s.boxes(), [], "boxes after Convert by Enter")
    s.key(s.main, "alt+F4")
    expect(s.wait_exit(), 0, "exit code after Alt+F4")


@scenario()
def options_are_inert(s):
    """The three check boxes toggle their marks and nothing else; Close on
    the system menu ends the program."""
    source = write(s, "in.csv", SAMPLE)
    out = os.path.join(s.files, "out.txt")
    s.choose_file(INPUT_FILE, OPEN_TITLE, source)
    s.choose_file(OUTPUT_FILE, SAVE_TITLE, out)
    for control in OPTIONS:
        s.click(s.main, control)
        s.wait(lambda: s.checked(s.main, control), "the mark of %d" % control)
    expect([s.checked(s.main, c) for c in OPTIONS], [True, True, True], "all three marks")
    expect(s.text(s.main, INPUT_PATH), windows_path(source).encode(), "input path box after toggling")
    expect(s.text(s.main, PREVIEW), SAMPLE, "preview after toggling")
    expect_converted(s, source, out, s.convert(1))
    s.click(s.main, OPTIONS[0])
    s.wait(lambda: not s.checked(s.main, OPTIONS[0]), "the first mark to clear")
    expect([s.checked(s.main, c) for c in OPTIONS], [False, True, True], "marks after one more toggle")
    expect_converted(s, source, out, s.convert(1))

    # The third way out: Close on the system menu.
    s.key(s.main, "alt+space")
    s.wait(lambda: any(w.cls == "#32768" for w in s.windows()), "the system menu")
    s.xdotool("key", "c")
    expect(s.wait_exit(), 0, "exit code after Close on the system menu")


@scenario()
def nested_convert(s):
    """Convert pressed while the Done! box is open runs a whole second
    conversion before the first box goes."""
    source = write(s, "in.csv", SAMPLE)
    out = os.path.join(s.files, "out.txt")
    s.choose_file(INPUT_FILE, OPEN_TITLE, source)
    s.choose_file(OUTPUT_FILE, SAVE_TITLE, out)
    first_data, first_records, _ = oracle(s, source)

    s.click(s.main, CONVERT)
    first, text = s.wait_box("Done!")
    expect(read(out), first_data, "output of the first conversion")
    expect(status(s), "Records: %d" % first_records, "status bar with the first box open")
    expect([w.enabled for w in s.windows() if w.handle == s.main], [True], "the dialog stays enabled")

    # The file grows while the box is open; the nested run must see all of it.
    bigger = SAMPLE + b"".join(b"52.%04d,5.%04d,%d\n" % (i, i, i) for i in range(1000))
    write(s, "in.csv", bigger)
    second_data, second_records, sentence = oracle(s, source)
    s.click(s.main, CONVERT)
    second, text = s.wait_box("Done!", exclude={first})
    expect(text, "File Convert" + ("\n\n" + sentence if sentence else ""), "text of the nested Done! box")
    expect(read(out), second_data, "output of the nested conversion")
    expect(status(s), "Records: %d" % second_records, "status bar with the nested box open")
    expect(sorted(b[0] for b in s.boxes()), sorted([first, second]), "both Done! boxes open")

    s.dismiss(second)
    s.settle()
    expect([b[0] for b in s.boxes()], [first], "the first box after closing the nested one")
    s.dismiss(first)
    s.settle()
    expect(s.boxes(), [], "boxes after closing both")
    expect(read(out), second_data, "output after both boxes")
    expect(status(s), "Records: %d" % second_records, "status bar after both boxes")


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
        with Session(context, name, function.args, function.files) as session:
            try:
                function(session)
            except Exception:
                try:
                    session.screenshot("failure")
                except Exception:
                    pass
                raise
        return name, True, time.time() - started, ""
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
                print("PASS %-32s %5.1f s" % (name, seconds), flush=True)
            else:
                failed += 1
                print("FAIL %-32s %5.1f s\n     %s" % (name, seconds, message.strip().replace("\n", "\n     ")),
                      flush=True)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed or not chosen else 0


if __name__ == "__main__":
    sys.exit(main())

"""Drives the dialog program under Wine as a person would.

A Session owns one scenario's world: its own copy of the Wine prefix, its own
Xvfb display, the running program and the probe (probe.exe, the helper that
reads window state from inside Wine). Input goes in as real X events through
xdotool; what the program shows comes back through the probe and screenshots.

Every wait polls every 50 ms up to a timeout and fails at once when the
program has ended on its own, so a crash shows as a crash, not as a timeout.
"""
import os
import shutil
import signal
import subprocess
import time

POLL = 0.05
TIMEOUT = 20.0

MAIN_TITLE = "WGS84 to RD"
MAIN_CLASS = "plexmar_Class"
DIALOG_CLASS = "#32770"
MESSAGE_TEXT = 65535  # the static control of a message box that holds its text

# Control numbers of the main dialog.
INPUT_FILE, OUTPUT_FILE, CONVERT = 1, 4001, 4002
INPUT_PATH, OUTPUT_PATH, PREVIEW = 4003, 4004, 4005
OPTION_QUOTES, OPTION_COMMA, OPTION_SWAP, STATUS = 4006, 4007, 4008, 4009
OPTIONS = (OPTION_QUOTES, OPTION_COMMA, OPTION_SWAP)  # the boxes that say how the file is read
OPTION_RDNAPTRANS = 4010  # the method box
BOXES = OPTIONS + (OPTION_RDNAPTRANS,)

# The file dialogs' file name box, inside its combo box.
FILE_NAME_COMBO = 1148


class Failure(Exception):
    pass


def colours(picture):
    """The colours in a picture, as upper-case #RRGGBB."""
    text = subprocess.run(["convert", picture, "-unique-colors", "-depth", "8", "txt:-"], stdout=subprocess.PIPE,
                          check=True).stdout.decode()
    return {word.upper() for line in text.splitlines()[1:] for word in line.split() if word.startswith("#")}


def differing_pixels(first, second):
    """How many pixels of two pictures of the same size differ."""
    result = subprocess.run(["compare", "-metric", "AE", first, second, "null:"], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    return int(float(result.stderr.decode().split()[0]))


def unescape(text):
    """Undoes the probe's escaping of control texts."""
    out = bytearray()
    i = 0
    raw = text.encode("latin-1")
    while i < len(raw):
        c = raw[i]
        if c == 0x5C and i + 1 < len(raw):
            n = raw[i + 1]
            if n == ord("x"):
                out.append(int(raw[i + 2:i + 4], 16))
                i += 4
                continue
            out += {ord("n"): b"\n", ord("r"): b"\r", ord("t"): b"\t"}.get(n, bytes([n]))
            i += 2
            continue
        out.append(c)
        i += 1
    return bytes(out)


def windows_path(path):
    """The path as the program sees it: Wine maps / to drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Window:
    def __init__(self, handle, cls, enabled, pid, title):
        self.handle, self.cls, self.enabled, self.pid, self.title = handle, cls, enabled, pid, title

    def __repr__(self):
        return "%s %r %r%s" % (self.handle, self.cls, self.title, "" if self.enabled else " (disabled)")


class Session:
    """One scenario's Wine, display and program. Use as a context manager."""

    def __init__(self, context, name, args=(), files=None, cpus=None):
        self.context = context
        self.name = name
        self.args = list(args)
        self.cpus = cpus
        self.initial_files = dict(files or {})
        self.root = os.path.join(context.work, name)
        self.files = os.path.join(self.root, "files")
        self.processes = []
        self.app = None
        self.main = None
        self.log = []
        self.shots = 0

    # ---- set-up and tear-down -------------------------------------------

    def __enter__(self):
        os.makedirs(self.files)
        for name, data in self.initial_files.items():
            with open(os.path.join(self.files, name), "wb") as f:
                f.write(data)
        prefix = os.path.join(self.root, "prefix")
        # Hard links are cheap; Wine rewrites the registry files in place,
        # so those must be real copies.
        subprocess.run(["cp", "-al", self.context.template, prefix], check=True)
        for name in os.listdir(prefix):
            if name.endswith(".reg"):
                os.remove(os.path.join(prefix, name))
                shutil.copy(os.path.join(self.context.template, name), os.path.join(prefix, name))
        for sub in ("tmp", "home"):
            os.makedirs(os.path.join(self.root, sub))

        self.env = dict(os.environ)
        self.env.update(
            WINEPREFIX=prefix, WINEARCH="win32", WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
            TMPDIR=os.path.join(self.root, "tmp"), HOME=os.path.join(self.root, "home"))
        self.env["DISPLAY"] = self._start_display()

        self.probe = self._spawn(["wine", self.context.probe], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.start_program()
        return self

    def _start_display(self):
        # Xvfb picks a free display itself (it will not take one whose lock
        # file exists) and tells us which through the pipe.
        read_end, write_end = os.pipe()
        log = open(os.path.join(self.root, "xvfb.log"), "wb")
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=log, stderr=log, start_new_session=True)
        self._track(xvfb)
        os.close(write_end)
        number = b""
        deadline = time.time() + TIMEOUT
        while not number.endswith(b"\n") and time.time() < deadline:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            raise Failure("Xvfb did not start (see xvfb.log)")
        return ":" + number.decode().strip()

    def _spawn(self, command, **kwargs):
        kwargs.setdefault("stdout", subprocess.DEVNULL)
        kwargs.setdefault("stderr", subprocess.DEVNULL)
        process = subprocess.Popen(command, env=self.env, cwd=self.files, start_new_session=True, **kwargs)
        self._track(process)
        return process

    def _track(self, process):
        # run.sh ends what is listed here should the run itself be stopped.
        self.processes.append(process)
        with open(os.path.join(self.context.work, "pids"), "a") as f:
            f.write("%d\n" % process.pid)

    def start_program(self):
        command = ["wine", self.context.exe] + self.args
        if self.cpus is not None:
            # The program and the threads it starts run on these cores only.
            command = ["taskset", "-c", self.cpus] + command
        self.app = self._spawn(command)
        self._program = None
        self.main = self.wait_window(MAIN_TITLE, cls=MAIN_CLASS)
        # The first messages after WM_INITDIALOG settle the status bar.
        self.wait(lambda: self.text(self.main, STATUS) == b"Records: 0", "the status bar to show Records: 0")

    def __exit__(self, kind, value, traceback):
        try:
            self.probe.stdin.write(b"quit\n")
            self.probe.stdin.flush()
        except OSError:
            pass
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except OSError:
                    pass
                process.wait()
        if kind is None:
            shutil.rmtree(self.root, ignore_errors=True)
        return False

    # ---- the probe --------------------------------------------------------

    def ask(self, command, multiline=False):
        self.probe.stdin.write(command.encode() + b"\n")
        self.probe.stdin.flush()
        lines = []
        while True:
            line = self.probe.stdout.readline()
            if not line:
                raise Failure("the probe stopped answering")
            line = line.rstrip(b"\r\n").decode("latin-1")
            if not multiline:
                return line
            if line == ".":
                return lines
            lines.append(line)

    def windows(self):
        found = []
        for line in self.ask("windows", multiline=True):
            handle, cls, enabled, pid, title = line.split("\t", 4)
            found.append(Window(handle, cls, enabled == "1", pid, unescape(title).decode("latin-1")))
        return found

    def kids(self, window):
        found = []
        for line in self.ask("kids " + window, multiline=True):
            handle, number, cls, style, text = line.split("\t", 4)
            found.append((handle, int(number), cls, int(style, 16), unescape(text).decode("latin-1")))
        return found

    def text(self, window, control=0):
        answer = self.ask("text %s %d" % (window, control))
        return unescape(answer[1:]) if answer.startswith("=") else None

    def wide_text(self, window, control=0):
        """The text asked for in Unicode, as a str: for texts outside the
        ANSI code page."""
        answer = self.ask("wtext %s %d" % (window, control))
        return unescape(answer[1:]).decode("utf-8") if answer.startswith("=") else None

    def owner(self, window):
        return self.ask("owner " + window)

    def checked(self, window, control):
        return self.ask("check %s %d" % (window, control)) == "1"

    def focus(self, window):
        """The number of the focused control and its top-level window."""
        answer = self.ask("focus " + window).split()
        return (int(answer[0]), answer[1]) if answer[0] != "none" else (None, None)

    def rect(self, window, control=0):
        answer = self.ask("rect %s %d" % (window, control))
        if answer == "none":
            raise Failure("no control %d in %s" % (control, window))
        return [int(v) for v in answer.split()]

    def xid(self, window):
        return "0x" + self.ask("xid " + window)

    def ping(self, window, milliseconds=1000):
        """Sends WM_NULL; the milliseconds the window took to answer, or
        None when it did not answer in time."""
        answer = self.ask("ping %s %d" % (window, milliseconds))
        return int(answer.split()[1]) if answer.startswith("ok ") else None

    def cursor(self):
        return self.ask("cursor")

    def lock(self, path):
        """Holds the file open, sharing nothing: no other program can open
        it until unlock()."""
        if self.ask("lock " + windows_path(path)) != "ok":
            raise Failure("the probe could not lock " + path)

    def unlock(self):
        self.ask("unlock")

    # ---- the program's process ---------------------------------------------

    def program_pid(self):
        """The Unix pid of the program itself, found by its prefix: `wine`
        hands the program to a process of its own."""
        if self._program is None:
            name = os.path.basename(self.context.exe).encode().lower()
            wanted = ("WINEPREFIX=" + self.env["WINEPREFIX"]).encode()
            for entry in os.listdir("/proc"):
                if not entry.isdigit():
                    continue
                try:
                    with open("/proc/%s/cmdline" % entry, "rb") as f:
                        command = f.read().split(b"\0")[0]
                    with open("/proc/%s/environ" % entry, "rb") as f:
                        environment = f.read().split(b"\0")
                except OSError:
                    continue
                if command.lower().endswith(name) and wanted in environment:
                    self._program = int(entry)
                    break
            else:
                raise Failure("no process of the program found")
        return self._program

    def memory(self):
        """The program's resident and peak resident memory in MB (VmRSS,
        VmHWM)."""
        values = {}
        with open("/proc/%d/status" % self.program_pid()) as f:
            for line in f:
                key, _, rest = line.partition(":")
                if key in ("VmRSS", "VmHWM"):
                    values[key] = int(rest.split()[0]) / 1024
        return values.get("VmRSS", 0.0), values.get("VmHWM", 0.0)

    # ---- waiting ----------------------------------------------------------

    def wait(self, condition, what, timeout=TIMEOUT, program_may_end=False):
        deadline = time.time() + timeout
        while True:
            result = condition()
            if result:
                return result
            if not program_may_end and self.app.poll() is not None:
                raise Failure("the program ended (exit code %d) while waiting for %s" % (self.app.returncode, what))
            if time.time() > deadline:
                raise Failure("timed out waiting for %s; windows: %s" % (what, self.windows()))
            time.sleep(POLL)

    def find_window(self, title, cls=DIALOG_CLASS, exclude=()):
        for window in self.windows():
            if window.title == title and window.cls == cls and window.handle not in exclude:
                return window.handle
        return None

    def find_visible_tooltip(self):
        """A tooltip on the screen, or None."""
        for window in self.windows():
            if window.cls.lower() == "tooltips_class32":
                return window.handle
        return None

    def wait_window(self, title, cls=DIALOG_CLASS, exclude=()):
        return self.wait(lambda: self.find_window(title, cls, exclude), "a window %r" % title)

    def wait_gone(self, window, what):
        self.wait(lambda: all(w.handle != window for w in self.windows()), what + " to close")

    def settle(self):
        """Returns once the program's thread is taking messages again, so
        that whatever its last command was going to show is on the screen."""
        self.wait(lambda: self.text(self.main, STATUS) is not None, "the dialog to respond")

    def boxes(self):
        """Open message boxes as (handle, caption, text)."""
        found = []
        for window in self.windows():
            if window.cls == DIALOG_CLASS and window.title in ("Done!", "Error!"):
                found.append((window.handle, window.title, (self.text(window.handle, MESSAGE_TEXT) or b"").decode("latin-1")))
        return found

    # ---- input ------------------------------------------------------------

    def xdotool(self, *args):
        result = subprocess.run(["xdotool"] + list(args), env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if result.returncode != 0:
            raise Failure("xdotool %s: %s" % (" ".join(args), result.stderr.decode().strip()))

    def click(self, window, control=0):
        left, top, right, bottom = self.rect(window, control)
        self.click_at((left + right) // 2, (top + bottom) // 2)

    def click_at(self, x, y):
        # No --sync: it waits for a motion event, and there is none when the
        # pointer is already there. The server keeps the two events in order.
        self.xdotool("mousemove", str(x), str(y), "click", "1")

    def activate(self, window):
        self.xdotool("windowfocus", "--sync", self.xid(window))

    def key(self, window, *keys):
        self.activate(window)
        self.xdotool("key", *keys)

    def type_text(self, window, text, delay=5):
        # Typing into the focused window, not with --window, keeps Shift
        # for the colon of a drive letter.
        self.activate(window)
        self.xdotool("type", "--delay", str(delay), text)

    def close_box_point(self, window):
        answer = self.ask("closebox " + window)
        if answer == "none":
            raise Failure("no close box found on " + window)
        return [int(v) for v in answer.split()]

    # ---- composite actions ------------------------------------------------

    def file_dialog(self, button, title):
        """Presses a file button and returns the file dialog it opens."""
        self.click(self.main, button)
        return self.wait_window(title)

    def file_name(self, dialog):
        return self.text(self.file_name_box(dialog))

    def file_name_box(self, dialog):
        for handle, number, cls, style, text in self.kids(dialog):
            if number == FILE_NAME_COMBO and cls == "Edit":
                return handle
        raise Failure("no file name box in the file dialog")

    def enter_file_name(self, dialog, path):
        """Types a path into a file dialog's name box and confirms it."""
        box = self.file_name_box(dialog)
        self.wait(lambda: self.focus(dialog)[1] == dialog, "the file dialog to take the focus")
        self.activate(dialog)
        self.xdotool("key", "ctrl+a", "BackSpace")
        self.wait(lambda: self.text(box) == b"", "the file name box to empty")
        wanted = windows_path(path)
        shown = lambda: self.path_text(box)
        # xdotool types a character missing from the keyboard map by mapping
        # it to a spare key first; quickly after one another such keys get
        # lost, so a path that has them is typed slowly.
        self.type_text(dialog, wanted, delay=5 if wanted.isascii() else 40)
        try:
            self.wait(lambda: shown() == wanted, "the typed path in the file name box", timeout=5)
        except Failure:
            # A key lost on a busy machine: type it once more, slower.
            self.xdotool("key", "ctrl+a", "BackSpace")
            self.wait(lambda: self.text(box) == b"", "the file name box to empty again")
            self.xdotool("type", "--delay", "60", wanted)
            try:
                self.wait(lambda: shown() == wanted, "the path typed again in the file name box")
            except Failure:
                raise Failure("the file name box holds %r instead of %r" % (shown(), wanted))
        self.xdotool("key", "Return")

    def path_text(self, window, control=0):
        """A path box's text as a str, asked in Unicode: paths may hold
        characters outside the ANSI code page."""
        return self.wide_text(window, control)

    def choose_file(self, button, title, path, replace=False):
        """Picks a file through the dialog of the Input File or Output File
        button; returns once the path box beside the button shows it."""
        dialog = self.file_dialog(button, title)
        self.enter_file_name(dialog, path)
        if replace:
            self.answer_prompt("&Yes")
        self.wait_gone(dialog, "the file dialog")
        box = {INPUT_FILE: INPUT_PATH, OUTPUT_FILE: OUTPUT_PATH}[button]
        self.wait(lambda: self.path_text(self.main, box) == windows_path(path), "the chosen path in its box")

    def other_dialog(self, known):
        """A dialog window that is none of `known`."""
        for window in self.windows():
            if window.cls == DIALOG_CLASS and window.handle not in known:
                return window.handle
        return None

    def prompt(self, known):
        """A box of the file dialog (the overwrite question), found by its
        buttons: its title is the platform's, not ours."""
        for window in self.windows():
            if window.cls != DIALOG_CLASS or window.handle in known:
                continue
            labels = {kid[4] for kid in self.kids(window.handle) if kid[2] == "Button"}
            if {"&Yes", "&No"} <= labels:
                return window.handle
        return None

    def answer_prompt(self, label):
        known = {self.main}
        window = self.wait(lambda: self.prompt(known), "the overwrite question")
        for handle, number, cls, style, text in self.kids(window):
            if cls == "Button" and text == label:
                self.click(window, number)
                self.wait_gone(window, "the overwrite question")
                return
        raise Failure("no %s button on the overwrite question" % label)

    def wait_box(self, caption, exclude=()):
        window = self.wait_window(caption, exclude=exclude)
        text = self.wait(lambda: self.text(window, MESSAGE_TEXT), "the text of the %r box" % caption)
        return window, text.decode("latin-1")

    def dismiss(self, box):
        """Clicks a message box's OK button."""
        for handle, number, cls, style, text in self.kids(box):
            if cls == "Button" and text == "OK":
                self.click(box, number)
                self.wait_gone(box, "the message box")
                return
        raise Failure("no OK button on the message box")

    def new_box(self, seen):
        for box in self.boxes():
            if box[0] not in seen:
                return box
        return None

    def convert(self, expected, while_open=None, press=None, timeout=TIMEOUT):
        """Presses Convert (or calls `press`), waits for the `expected`
        number of message boxes one after the other and clicks each away;
        then makes sure no further box follows. Returns the boxes as
        (caption, text) in their order. `while_open(caption, text)` runs
        while each box is still open."""
        seen = {}
        if press:
            press()
        else:
            self.click(self.main, CONVERT)
        for _ in range(expected):
            box = self.wait(lambda: self.new_box(seen), "message box %d of Convert" % (len(seen) + 1), timeout=timeout)
            seen[box[0]] = box
            if while_open:
                while_open(box[1], box[2])
            self.dismiss(box[0])
        # A box still to come would be made by the same command, before the
        # program's thread takes messages again: once the dialog is enabled
        # (no box of its own open) and answers, it would be among the windows.
        self.settle()
        self.wait(lambda: [w.enabled for w in self.windows() if w.handle == self.main] == [True],
                  "the dialog to be enabled again")
        self.settle()
        extra = self.new_box(seen)
        while extra:
            seen[extra[0]] = extra
            self.dismiss(extra[0])
            self.settle()
            extra = self.new_box(seen)
        return [(caption, text) for handle, caption, text in seen.values()]

    def wait_exit(self):
        deadline = time.time() + TIMEOUT
        while self.app.poll() is None:
            if time.time() > deadline:
                raise Failure("the program did not end; windows: %s" % self.windows())
            time.sleep(POLL)
        return self.app.returncode

    def grab(self, rect, path):
        """Saves the part of the screen inside rect (left top right bottom)."""
        left, top, right, bottom = rect
        full = path + ".full.png"
        subprocess.run(["import", "-window", "root", full], env=self.env, check=True)
        subprocess.run(["convert", full, "-crop", "%dx%d+%d+%d" % (right - left, bottom - top, left, top),
                        "+repage", path], check=True)
        os.remove(full)
        return path

    def cover(self, rect):
        """Puts a plain magenta X window over rect, of another program, as
        another application's window would lie over ours; returns it for
        uncover(). Returns once it is on the screen."""
        left, top, right, bottom = rect
        picture = os.path.join(self.root, "cover.png")
        subprocess.run(["convert", "-size", "%dx%d" % (right - left, bottom - top), "xc:#FF00FF", picture],
                       check=True)
        cover = self._spawn(["display", "-geometry", "+%d+%d" % (left, top), picture])
        probe = os.path.join(self.root, "covered.png")

        def covered():
            # The middle of the rectangle is the cover's colour.
            self.grab([left + (right - left) // 2, top + (bottom - top) // 2,
                       left + (right - left) // 2 + 1, top + (bottom - top) // 2 + 1], probe)
            return colours(probe) == {"#FF00FF"}
        self.wait(covered, "the cover window on the screen")
        return cover

    def uncover(self, cover):
        os.killpg(cover.pid, signal.SIGKILL)
        cover.wait()

    def screenshot(self, label, *windows):
        """Saves the screen, or the part that holds the given windows, as an
        artifact."""
        self.shots += 1
        path = os.path.join(self.context.artifacts, "%s-%d-%s.png" % (self.name, self.shots, label))
        full = path + ".full.png"
        subprocess.run(["import", "-window", "root", full], env=self.env, check=True)
        if windows:
            rects = [self.rect(window) for window in windows]
            left, top = min(r[0] for r in rects), min(r[1] for r in rects)
            right, bottom = max(r[2] for r in rects), max(r[3] for r in rects)
            subprocess.run(["convert", full, "-crop", "%dx%d+%d+%d" % (right - left, bottom - top, left, top),
                            "+repage", path], check=True)
            os.remove(full)
        else:
            os.rename(full, path)
        return path

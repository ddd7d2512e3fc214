"""Times the dialog on big files: how soon the preview shows for each of
the PREVIEW files, and a big conversion through the Convert button against
the Windows command line on the same file, in the same Wine prefix and
display, with the dialog asked to answer (WM_NULL) every 0.1 s while it
converts. Run by speed.sh, which makes the prefix and the inputs; see there.

The conversions are interleaved, one command line run and then one Convert
per round, so that whatever else the machine does falls on both alike.

Usage: speed.py --work DIR --template PREFIX --exe EXE --probe EXE --cli NATIVE-CLI
                --cli-exe WIN32-CLI --input FILE --artifacts DIR --report FILE [--runs N]
                [PREVIEW...]
"""
import argparse
import datetime
import os
import signal
import statistics
import subprocess
import sys
import time

from driver import CONVERT, INPUT_FILE, INPUT_PATH, MAIN_CLASS, MAIN_TITLE, OUTPUT_FILE, PREVIEW, STATUS, Failure, \
    Session, windows_path
from scenarios import OPEN_TITLE, SAVE_TITLE, Context, oracle

# Far above what either should take, so that only a hang ends a run.
CONVERT_TIMEOUT = 600.0
PREVIEW_TIMEOUT = float(os.environ.get("WGS84RD_PREVIEW_TIMEOUT", "1800"))
BUSY_LOAD = 4.0


def log(text):
    print("speed: " + text, flush=True)


def load_average():
    with open("/proc/loadavg") as f:
        return [float(v) for v in f.read().split()[:3]]


def wait_for_quiet_machine():
    """Other people's builds on the same machine would land on either side
    by chance; wait a while for them to settle, then measure anyway."""
    for _ in range(10):
        load = load_average()
        if load[0] <= BUSY_LOAD:
            return load
        log("load average %.2f is above %.0f; waiting a minute" % (load[0], BUSY_LOAD))
        time.sleep(60)
    return load_average()


def timed_run(session, command):
    """Wall time and peak resident memory (MB) of one command in the
    session's prefix."""
    started = time.monotonic()
    process = subprocess.Popen(command, env=session.env, cwd=session.files, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    stderr = process.stderr.read()
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.monotonic() - started
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise Failure("%s exited with %d: %s" % (" ".join(command), process.returncode, stderr.decode().strip()))
    return seconds, usage.ru_maxrss / 1024


def same_bytes(first, second):
    return subprocess.run(["cmp", "-s", first, second]).returncode == 0


def size_text(size):
    return "%.1f MB" % (size / 1e6)


def load_preview(session, path):
    """Chooses a file through the open dialog; returns the seconds from
    confirming the path until the preview shows, and the preview's text."""
    dialog = session.file_dialog(INPUT_FILE, OPEN_TITLE)
    session.enter_file_name(dialog, path)  # ends with Return
    started = time.monotonic()
    # A question of the probe waits (up to a second) while the dialog's
    # thread is busy, so the time is to within a second at worst; a preview
    # that shows at once is polled every 50 ms.
    wanted = windows_path(path).encode()
    session.wait(lambda: session.text(session.main, INPUT_PATH) == wanted
                 and (session.text(session.main, PREVIEW) or b"").endswith(b" shown"),
                 "the preview", timeout=PREVIEW_TIMEOUT)
    return time.monotonic() - started, session.text(session.main, PREVIEW)


def convert_once(session, latencies):
    """Clicks Convert and returns the seconds until the Done! box is on the
    screen, with its text; the box is clicked away afterwards. Meanwhile
    the dialog is asked to answer every 0.1 s: the milliseconds each answer
    took, or None for no answer within a second, go to `latencies`."""
    left, top, right, bottom = session.rect(session.main, CONVERT)
    seen = {}
    started = time.monotonic()
    session.click_at((left + right) // 2, (top + bottom) // 2)
    box = None
    while box is None:
        if time.monotonic() - started > CONVERT_TIMEOUT:
            raise Failure("no box %.0f s after Convert" % CONVERT_TIMEOUT)
        box = session.new_box(seen)
        if box is None:
            latencies.append(session.ping(session.main, 1000))
            time.sleep(0.1)
    seconds = time.monotonic() - started
    handle, caption, text = box
    if caption != "Done!":
        raise Failure("Convert ended with %r: %r" % (caption, text))
    session.dismiss(handle)
    session.settle()
    return seconds, text


def seconds_text(values):
    return "%.2f s" % min(values), "%.2f s" % statistics.median(values)


def report(facts, previews, cli, dialog, startup, latencies):
    cli_min, cli_median = min(cli), statistics.median(cli)
    dialog_min, dialog_median = min(dialog), statistics.median(dialog)
    answered = [v for v in latencies if v is not None]
    lines = [
        "%s, %d cores (`nproc`), load average %s before and %s after; %s" % (
            facts["date"], facts["cores"], facts["load_before"], facts["load_after"], facts["wine"]),
        "",
        "Choosing a file through the open dialog, from Return until the preview shows (polled every 50 ms), and "
        "the program's memory (resident) afterwards; it held %.0f MB before the first." % facts["before_previews"],
        "",
        "| %-30s | %11s | %9s | %9s |" % ("file", "size", "preview", "memory"),
        "|%s|%s|%s|%s|" % ("-" * 32, "-" * 12 + ":", "-" * 10 + ":", "-" * 10 + ":"),
    ]
    for name, size, seconds, rss, note in previews:
        lines.append("| %-30s | %11s | %7.2f s | %6.0f MB |" % (name, size_text(size), seconds, rss))
    lines += [
        "",
        "The notes the previews ended with: %s. Peak memory of the program up to here: %.0f MB." % (
            "; ".join("\"%s\"" % p[4] for p in previews), facts["peak_after_previews"]),
        "",
        "Converting: %s lines, %.0f MB; %d runs each, interleaved." % (
            "{:,}".format(facts["lines"]), facts["bytes"] / 1e6, len(cli)),
        "",
        "| %-46s | %9s | %9s | %s |" % ("", "min", "median", "peak memory"),
        "|%s|%s|%s|%s|" % ("-" * 48, "-" * 10 + ":", "-" * 10 + ":", "-" * 12 + ":"),
        "| %-46s | %9s | %9s | %8.0f MB |" % (("command line `wine wgs84rd-cli.exe IN OUT`",) + seconds_text(cli)
                                              + (facts["cli_memory"],)),
        "| %-46s | %9s | %9s | %8.0f MB |" % (("dialog, click on Convert to Done! box",) + seconds_text(dialog)
                                              + (facts["dialog_memory"],)),
        "| %-46s | %9s | %9s | %11s |" % ("ratio dialog / command line", "%.2f" % (dialog_min / cli_min),
                                          "%.2f" % (dialog_median / cli_median), ""),
        "",
        "- While it converted, the dialog was asked %d times to answer (WM_NULL, every 0.1 s): it answered %d "
        "times within a second, the slowest in %d ms (median %d ms)." % (
            len(latencies), len(answered), max(answered) if answered else -1,
            statistics.median(answered) if answered else -1),
        "- The command line's time includes starting the Windows process: `wine wgs84rd-cli.exe --version` "
        "takes %.2f s (min) in the same prefix." % min(startup),
        "- The dialog's time includes up to about 0.1 s of polling for the box.",
        "- The dialog's peak memory is its peak since it started; after the runs it held %.0f MB." % (
            facts["after_runs"]),
        "- The dialog's output equals the command line's byte for byte in every run; the command line's "
        "equals the native build's.",
    ]
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser()
    for option in ("work", "template", "exe", "probe", "cli", "cli_exe", "input", "artifacts", "report"):
        parser.add_argument("--" + option.replace("_", "-"), dest=option, required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("previews", nargs="*")
    options = parser.parse_args()
    context = Context(options)
    os.makedirs(context.artifacts, exist_ok=True)
    # speed.sh stops us with TERM on INT or TERM; the Session's tear-down must run.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(130))

    facts = {"cores": os.cpu_count(), "bytes": os.path.getsize(options.input)}
    with open(options.input, "rb") as f:
        facts["lines"] = sum(chunk.count(b"\n") for chunk in iter(lambda: f.read(1 << 24), b""))
    facts["wine"] = subprocess.run(["wine", "--version"], stdout=subprocess.PIPE).stdout.decode().strip()

    with Session(context, "speed") as s:
        facts["before_previews"] = s.memory()[0]
        previews = []
        for number, path in enumerate(options.previews):
            # Short paths to type into the file dialogs.
            link = os.path.join(s.files, "preview%d%s" % (number, os.path.splitext(path)[1]))
            os.symlink(os.path.abspath(path), link)
            seconds, text = load_preview(s, link)
            rss = s.memory()[0]
            note = text.decode("latin-1").rsplit("\r\n", 1)[-1]
            previews.append((os.path.basename(path), os.path.getsize(path), seconds, rss, note))
            log("preview of %s (%s) in %.2f s; the program holds %.0f MB" % (
                os.path.basename(path), size_text(os.path.getsize(path)), seconds, rss))
            s.screenshot("preview%d" % number, s.main)
        facts["peak_after_previews"] = s.memory()[1]

        source = os.path.join(s.files, "in.csv")
        os.symlink(os.path.abspath(options.input), source)
        cli_out = os.path.join(s.files, "cli.txt")
        dialog_out = os.path.join(s.files, "dialog.txt")
        command = ["wine", options.cli_exe, "in.csv", "cli.txt"]
        s.choose_file(INPUT_FILE, OPEN_TITLE, source)
        s.choose_file(OUTPUT_FILE, SAVE_TITLE, dialog_out)

        # An untimed first run fills the file cache and gives the bytes to
        # compare with.
        log("first command line run (not timed) and the native build's output")
        timed_run(s, command)
        reference = os.path.join(s.files, "reference.txt")
        os.rename(cli_out, reference)
        native, records, _ = oracle(s, source)
        del native
        if not same_bytes(reference, os.path.join(s.root, "oracle.txt")):
            raise Failure("wgs84rd-cli.exe and the native command line differ on the input")
        os.remove(os.path.join(s.root, "oracle.txt"))
        startup = [timed_run(s, ["wine", options.cli_exe, "--version"])[0] for _ in range(3)]

        facts["load_before"] = "%.2f" % wait_for_quiet_machine()[0]
        cli, dialog, cli_memory, latencies = [], [], [], []
        for run in range(options.runs):
            seconds, peak = timed_run(s, command)
            if not same_bytes(cli_out, reference):
                raise Failure("the command line's output changed from one run to the next")
            cli.append(seconds)
            cli_memory.append(peak)
            seconds, text = convert_once(s, latencies)
            if not same_bytes(dialog_out, reference):
                raise Failure("the dialog's output differs from the command line's (run %d)" % (run + 1))
            status = s.text(s.main, STATUS).decode()
            if status != "Records: %d" % records:
                raise Failure("status bar after Convert: %r, expected Records: %d" % (status, records))
            dialog.append(seconds)
            log("run %d: command line %.2f s, dialog %.2f s" % (run + 1, cli[-1], dialog[-1]))
        facts["load_after"] = "%.2f" % load_average()[0]
        facts["cli_memory"] = max(cli_memory)
        facts["after_runs"], facts["dialog_memory"] = s.memory()
        if s.find_window(MAIN_TITLE, cls=MAIN_CLASS) != s.main:
            raise Failure("the dialog is gone after the runs")

    facts["date"] = datetime.date.today().isoformat()
    table = report(facts, previews, cli, dialog, startup, latencies)
    with open(options.report, "w") as f:
        f.write(table)
    print()
    print(table)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print("speed: " + str(failure), file=sys.stderr)
        sys.exit(1)

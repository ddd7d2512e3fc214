"""convert_file: the command line's bytes, counts and failures."""

import errno
import os
import re
import signal
import subprocess
import sys
import threading
import time

import pytest

import wgs84rd
from conftest import run_cli, write_points

PLAIN = (
    "lat,lon,id\n"
    "52.1551744,5.38720621,1\r\n"
    "\n"
    "52.3702157, 4.8951679 ,2\r"
    "junk\n"
    "55.9,7.9,99999999999\n"
    "57.0,9.0,4\n"
    "51.9244201,4.4777326"
)

CSV = (
    "name;breedte;lengte;note\r\n"
    "Amersfoort;52,1551744;5,38720621;origin\r\n"
    "Dam;52,3702157;4,8951679;\"a;b\"\r\n"
    "bad;x;y;z\r\n"
    "far;57,5;9,5;\r\n"
)

# Lines, polygons and what is not read of them, as GIS exports write WKT.
WKT = (
    "id,WKT\n"
    "1,POINT (5.38720621 52.1551744)\n"
    '2,"LINESTRING (5.38720621 52.1551744, 4.8951679 52.3702157)"\n'
    '3,"MULTIPOLYGON Z (((5 52 1, 6 52 1, 6 53 1, 5 52 1)))"\n'
    '4,"GEOMETRYCOLLECTION (POINT (5 52), CIRCULARSTRING (5 52, 6 53, 7 52))"\n'
    '5,"POLYGON ((5 52, 6 52"\n'
)

# name, input text, command-line options, keyword arguments
CASES = [
    ("dialog", PLAIN, [], {}),
    ("precise", PLAIN, ["--precise"], {"precise": True}),
    ("rigorous", PLAIN, ["--method", "rigorous"], {"method": "rigorous"}),
    ("epoch", PLAIN, ["--epoch", "2024.25"], {"epoch": 2024.25}),
    ("grid", PLAIN, ["--grid", "GRID"], {"grid": "GRID"}),
    ("one thread", PLAIN, ["--threads", "1"], {"threads": 1}),
    ("reverse", "155000,463000,1\n121490.26,487039.75,2\nx\n9e9,9e9,3\n", ["--reverse"], {"reverse": True}),
    ("reverse rigorous", "155000,463000,1\n121490.26,487039.75,2\n", ["--reverse", "--method", "rigorous"],
     {"reverse": True, "method": "rigorous"}),
    ("csv", CSV, ["--csv"], {"csv": True}),
    ("csv rigorous", CSV, ["--csv", "--method", "rigorous"], {"csv": True, "method": "rigorous"}),
    ("csv columns", "a,b,c\n1,52.1,5.1\n2,51.0,4.0\n", ["--csv", "--lat", "2", "--lon", "c"], {"csv": True, "lat": 2, "lon": "c"}),
    ("csv no header", "52.1\t5.1\n51.0\t4.0\n", ["--csv", "--no-header", "--separator", "tab", "--lat", "1", "--lon", "2"],
     {"csv": True, "header": False, "separator": "\t", "lat": 1, "lon": 2}),
    ("csv wkt geometries", WKT, ["--csv"], {"csv": True}),
    ("csv wkt geometries back", "id;geom\n1;LINESTRING(155000 463000,121490.261 487039.751)\n2;POINT(155000 463000)\n",
     ["--csv", "--reverse"], {"csv": True, "reverse": True}),
    ("csv decimal comma", "lat,lon\n\"52,1\",\"5,1\"\n", ["--csv", "--decimal-comma"], {"csv": True, "decimal_comma": True}),
]


@pytest.mark.parametrize("name, text, options, keywords", CASES, ids=[c[0] for c in CASES])
def test_same_bytes_and_counts_as_the_command_line(tmp_path, grid_file, name, text, options, keywords):
    options = [str(grid_file) if o == "GRID" else o for o in options]
    keywords = {k: (grid_file if v == "GRID" else v) for k, v in keywords.items()}
    source = tmp_path / "in.txt"
    source.write_bytes(text.encode())
    cli = run_cli(*options, source, tmp_path / "cli.txt")

    result = wgs84rd.convert_file(source, tmp_path / "py.txt", **keywords)
    assert (tmp_path / "py.txt").read_bytes() == (tmp_path / "cli.txt").read_bytes()
    # The sentences are what the command line prints on stderr.
    assert [f"wgs84rd: {m}" for m in result.messages] == [line for line in cli.stderr.splitlines() if line.startswith("wgs84rd: ")][: len(result.messages)]
    assert not list(tmp_path.glob(".*.tmp"))


def test_counts(tmp_path):
    # Lines: header (skipped), origin, blank, Dam, junk (skipped), a saturated integer, outside the area, Rotterdam.
    (tmp_path / "in.txt").write_text(PLAIN)
    result = wgs84rd.convert_file(tmp_path / "in.txt", os.devnull)
    assert (result.records, result.skipped, result.saturated, result.outside_area, result.outside_grid) == (5, 2, 1, 1, 0)
    assert result.lines == 8
    assert result.messages[0] == "2 line(s) skipped: no latitude and longitude (first: line 1)"


def test_big_file_same_bytes_on_many_threads(tmp_path, points):
    lat, lon = points
    write_points(tmp_path / "in.txt", list(lat) * 300, list(lon) * 300)
    run_cli("--precise", tmp_path / "in.txt", tmp_path / "cli.txt")
    result = wgs84rd.convert_file(tmp_path / "in.txt", tmp_path / "py.txt", precise=True, threads=4)
    assert result.records == len(lat) * 300
    assert (tmp_path / "py.txt").read_bytes() == (tmp_path / "cli.txt").read_bytes()


def test_output_that_is_the_input_is_refused_however_it_is_named(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    text = "52.1551744,5.38720621,1\n"
    (tmp_path / "both.txt").write_text(text)
    os.symlink("both.txt", tmp_path / "link.txt")
    os.link(tmp_path / "both.txt", tmp_path / "hard.txt")
    for output in ("both.txt", "./both.txt", tmp_path / "both.txt", "link.txt", "hard.txt", os.fsencode("link.txt")):
        with pytest.raises(ValueError) as caught:
            wgs84rd.convert_file("both.txt", output)
        shown = os.fsdecode(output)
        assert str(caught.value) == f"Error writing to file: {shown} is the input file, which would be lost"
        assert run_cli("both.txt", shown, check=False).stderr == f"wgs84rd: {caught.value}\n"
        assert (tmp_path / "both.txt").read_text() == text
    assert sorted(os.listdir(tmp_path)) == ["both.txt", "hard.txt", "link.txt"]


def test_sigterm_during_a_conversion_leaves_no_temporary_file(tmp_path):
    """Python ends on SIGTERM without a handler of the engine's: the output's
    temporary file has no name until the output is whole, so nothing is left."""
    try:
        os.close(os.open(tmp_path, os.O_TMPFILE | os.O_WRONLY, 0o600))
    except (AttributeError, OSError):
        pytest.skip("no unnamed files on this file system")
    feed = tmp_path / "feed.fifo"
    os.mkfifo(feed)
    output = tmp_path / "out.txt"
    output.write_text("old")
    child = subprocess.Popen(
        [sys.executable, "-c", "import sys, wgs84rd; wgs84rd.convert_file(sys.argv[1], sys.argv[2])", feed, output],
        env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)),
    )
    with open(feed, "w") as writer:  # held open: the conversion waits for more
        writer.write("52,5,1\n")
        writer.flush()
        deadline = time.monotonic() + 30
        while not _holds_output_in(child.pid, tmp_path, besides=feed):
            assert child.poll() is None and time.monotonic() < deadline, "the conversion never opened its output"
            time.sleep(0.01)
        child.send_signal(signal.SIGTERM)
        assert child.wait() == -signal.SIGTERM
    assert sorted(os.listdir(tmp_path)) == ["feed.fifo", "out.txt"]
    assert output.read_text() == "old"


def _holds_output_in(pid, folder, besides):
    """Whether process `pid` has a file in `folder` open, other than `besides`."""
    fds = f"/proc/{pid}/fd"
    try:
        targets = [os.readlink(os.path.join(fds, fd)) for fd in os.listdir(fds)]
    except OSError:  # a descriptor closed meanwhile
        return False
    return any(target.startswith(f"{folder}/") and target != str(besides) for target in targets)


def test_failures_raise_with_the_command_lines_sentence_and_keep_the_output(tmp_path):
    output = tmp_path / "out.txt"
    output.write_text("keep me")
    missing = tmp_path / "missing.csv"
    with pytest.raises(FileNotFoundError) as caught:
        wgs84rd.convert_file(missing, output)
    assert str(caught.value) == f"Error opening file: {missing}: No such file or directory"
    assert caught.value.errno == 2
    assert run_cli(missing, output, check=False).stderr.startswith(f"wgs84rd: {caught.value}\n")

    with pytest.raises(IsADirectoryError, match="Error opening file"):
        wgs84rd.convert_file(tmp_path, output)

    source = tmp_path / "in.csv"
    source.write_text("52,5,1\n")
    with pytest.raises(OSError, match=r"Error writing to file: .*nowhere.*No such file or directory"):
        wgs84rd.convert_file(source, tmp_path / "nowhere" / "out.txt")

    # The command line's sentence, with the options named as Python names them.
    source.write_text("name,x\n1,2\n")
    with pytest.raises(ValueError) as caught:
        wgs84rd.convert_file(source, output, csv=True)
    cli = run_cli("--csv", source, output, check=False).stderr
    named = f"wgs84rd: {caught.value}".replace("lat= and lon=", "--lat COL --lon COL").replace("wkt=", "--wkt COL")
    assert named in cli
    with pytest.raises(ValueError) as caught:
        wgs84rd.convert_file(source, output, csv=True, header=False)
    assert "lat= and lon=" in str(caught.value) and "--" not in str(caught.value)
    source.write_bytes("lat,lon\n52,5\n".encode("utf-16"))
    with pytest.raises(ValueError):
        wgs84rd.convert_file(source, output, csv=True)
    assert output.read_text() == "keep me"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["in.csv", "out.txt"]


# Names that are not UTF-8, as bytes and as os.fsdecode gives them:
# where the file is, what is raised (None: converted), the path it names.
NOT_UTF8_PATHS = [
    ("output", b"in.csv", b"out\xff.txt", None, None),
    ("output as str", b"in.csv", os.fsdecode(b"out\xff.txt"), None, None),
    ("missing input", b"gone\xff.csv", b"out.txt", FileNotFoundError, b"gone\xff.csv"),
    ("missing input as str", os.fsdecode(b"gone\xff.csv"), b"out.txt", FileNotFoundError, b"gone\xff.csv"),
    ("output in a missing folder", b"in.csv", b"gone\xff/out.txt", FileNotFoundError, b"gone\xff/out.txt"),
    ("input a folder", b"dir\xff", b"out.txt", IsADirectoryError, b"dir\xff"),
]


@pytest.mark.parametrize("name, input, output, error, named", NOT_UTF8_PATHS, ids=[c[0] for c in NOT_UTF8_PATHS])
def test_paths_that_are_not_utf8(tmp_path, name, input, output, error, named):
    folder = os.fsencode(tmp_path) + b"/"
    (tmp_path / "in.csv").write_text(PLAIN)
    os.mkdir(folder + b"dir\xff")
    run_cli(tmp_path / "in.csv", tmp_path / "cli.txt")
    source, target = (folder + p if isinstance(p, bytes) else os.fsdecode(folder) + p for p in (input, output))
    if error is None:
        result = wgs84rd.convert_file(source, target)
        assert result.records == 5
        assert open(target, "rb").read() == (tmp_path / "cli.txt").read_bytes()
    else:
        with pytest.raises(error) as caught:
            wgs84rd.convert_file(source, target)
        assert os.fsdecode(folder + named) in str(caught.value)
    assert not list(tmp_path.glob(".*.tmp"))


def test_a_grid_named_not_in_utf8_is_named_in_its_error(tmp_path):
    path = os.fsencode(tmp_path) + b"/grid\xff.gsb"
    with open(path, "wb") as f:
        f.write(b"not a grid")
    with pytest.raises(ValueError) as caught:
        wgs84rd.CorrectionGrid(path)
    assert str(caught.value).startswith(f"Correction grid {os.fsdecode(path)}: ")


def test_a_failed_copy_into_a_mounted_output_names_the_file_with_the_whole_output(tmp_path):
    # No rename replaces a bind-mounted file, so the finished output is
    # copied into it; on a full disk the copy fails and the complete
    # temporary file stays, named in the error.
    if os.geteuid() != 0:
        pytest.skip("needs root to mount")
    full, target = tmp_path / "full", tmp_path / "out.txt"
    full.mkdir()
    target.write_text("")
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(full)]).returncode != 0:
        pytest.skip("cannot mount a tmpfs here")
    try:
        (full / "host.txt").write_text("old")
        if subprocess.run(["mount", "--bind", str(full / "host.txt"), str(target)]).returncode != 0:
            pytest.skip("cannot bind-mount a file here")
        try:
            source = tmp_path / "in.csv"
            source.write_text("".join(f"52.{i:07d},5.1,{i}\n" for i in range(20000)))
            with pytest.raises(OSError) as caught:
                wgs84rd.convert_file(source, target)
            assert caught.value.errno == errno.ENOSPC
            kept = re.search(r"The whole output is in (.*); .*out\.txt may hold only part of it\.$", str(caught.value))
            assert kept, str(caught.value)
            expected = tmp_path / "expected.txt"
            run_cli(source, expected)
            assert open(kept.group(1), "rb").read() == expected.read_bytes()
        finally:
            subprocess.run(["umount", str(target)])
    finally:
        subprocess.run(["umount", str(full)])


@pytest.mark.parametrize(
    "keywords, error, message",
    [
        ({"separator": ";"}, ValueError, "separator goes with csv=True"),
        ({"header": False}, ValueError, "header=False goes with csv=True"),
        ({"csv": True, "wkt": "geom", "lat": "a", "lon": "b"}, ValueError, "wkt takes the place"),
        ({"csv": True, "x": "a", "y": "b"}, ValueError, "read with reverse=True"),
        ({"csv": True, "lat": "a"}, ValueError, "lat and lon go together"),
        ({"csv": True, "separator": "ab"}, ValueError, "separator takes one character"),
        ({"csv": True, "lat": 0, "lon": 1}, ValueError, "lat=0: columns count from 1"),
        ({"method": "fast"}, ValueError, "method takes"),
        ({"threads": -1}, ValueError, "threads takes"),
    ],
)
def test_bad_options_raise(tmp_path, keywords, error, message):
    with pytest.raises(error, match=message):
        wgs84rd.convert_file(tmp_path / "in.txt", tmp_path / "out.txt", **keywords)
    assert not (tmp_path / "out.txt").exists()


def test_a_nul_in_a_path_is_refused_as_open_refuses_it(tmp_path):
    source = tmp_path / "in.csv"
    source.write_text("52,5,1\n")
    for input, output in [(source, str(tmp_path / "o.txt") + "\x00.png"), (str(source) + "\x00x", tmp_path / "o.txt")]:
        with pytest.raises(ValueError, match="embedded null byte"):
            wgs84rd.convert_file(input, output)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["in.csv"]


def write_all(pipe, data):
    view = memoryview(data)
    while view:
        view = view[os.write(pipe, view):]


def test_ctrl_c_stops_the_conversion_and_leaves_the_old_output(tmp_path):
    # The input is a pipe fed far longer than the conversion should last:
    # Ctrl-C comes once the conversion has taken the first lines (the pipe
    # holds less than they are), and it must end before the input does.
    source = tmp_path / "in.fifo"
    os.mkfifo(source)
    output = tmp_path / "out.txt"
    output.write_text("keep me")
    block = "".join(f"52.{i:07d},5.{i:07d},{i}\n" for i in range(10000)).encode()
    fed = {}

    def feed():
        # Opens once convert_file has opened the other end.
        pipe = os.open(source, os.O_WRONLY)
        try:
            write_all(pipe, block)
            os.kill(os.getpid(), signal.SIGINT)
            fed["interrupted"] = True
            for _ in range(400):  # 100 MB: the conversion would end with the input
                write_all(pipe, block)
            fed["to the end"] = True
        except BrokenPipeError:
            fed["stopped reading"] = True
        finally:
            os.close(pipe)

    # Python's own handler, which a process started with SIGINT ignored (a
    # shell script's background job) does not have.
    handler = signal.signal(signal.SIGINT, signal.default_int_handler)
    feeder = threading.Thread(target=feed, daemon=True)
    feeder.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            wgs84rd.convert_file(source, output, threads=1)
    finally:
        # Should convert_file not have opened the pipe, the feeder is let go.
        os.close(os.open(source, os.O_RDONLY | os.O_NONBLOCK))
        feeder.join()
        signal.signal(signal.SIGINT, handler)
    assert fed == {"interrupted": True, "stopped reading": True}
    assert output.read_text() == "keep me"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["in.fifo", "out.txt"]


def test_ctrl_c_while_a_silent_pipe_brings_nothing_stops_the_conversion(tmp_path):
    # The writer holds the pipe open and sends nothing: the conversion
    # waits in its first read, and Ctrl-C must end that wait, not the next
    # bytes (which never come).
    source = tmp_path / "in.fifo"
    os.mkfifo(source)
    output = tmp_path / "out.txt"
    output.write_text("keep me")
    writer = os.open(source, os.O_RDWR)  # the writer's end, open before and after the conversion's
    ours = os.path.realpath(f"/proc/self/fd/{writer}")

    def opened_by_the_conversion():
        names = [f"/proc/self/fd/{fd}" for fd in os.listdir("/proc/self/fd") if int(fd) != writer]
        return sum(os.path.exists(n) and os.path.realpath(n) == ours for n in names) > 0

    main = threading.get_native_id()

    def waiting():
        with open(f"/proc/self/task/{main}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "S"

    def interrupt():
        # Once convert_file has the pipe open and its main thread is
        # blocked (state S in /proc), it waits for bytes.
        while not (opened_by_the_conversion() and waiting()):
            os.sched_yield()
        os.kill(os.getpid(), signal.SIGINT)

    handler = signal.signal(signal.SIGINT, signal.default_int_handler)
    sender = threading.Thread(target=interrupt, daemon=True)
    sender.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            wgs84rd.convert_file(source, output, threads=1)
        sender.join()
    finally:
        signal.signal(signal.SIGINT, handler)
        os.close(writer)
    assert output.read_text() == "keep me"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["in.fifo", "out.txt"]


def test_memory_that_runs_out_is_memory_error_and_the_output_stays(tmp_path):
    # A 40 MB line of newline-delimited GeoJSON in a process whose address
    # space leaves no room for it: MemoryError with the engine's sentence,
    # not a ValueError of a JSON that is fine, and the old output as it was.
    source = tmp_path / "long.geojsonl"
    position = b"[5.387206, 52.155174], "
    source.write_bytes(b'{"type": "Point", "coordinates": [5.3, 52.1]}\n{"type": "LineString", "coordinates": ['
                       + position * (40 * 2**20 // len(position)) + b"[5.3, 52.1]]}\n")
    target = tmp_path / "out.geojsonl"
    target.write_bytes(b"old")
    script = (
        "import resource, sys, wgs84rd\n"
        "used = int(open('/proc/self/statm').read().split()[0]) * resource.getpagesize()\n"
        "resource.setrlimit(resource.RLIMIT_AS, (used + (80 << 20), resource.RLIM_INFINITY))\n"
        "try:\n"
        "    wgs84rd.convert_file(sys.argv[1], sys.argv[2], geojson=True, threads=1)\n"
        "except MemoryError as error:\n"
        "    print('MemoryError:', error)\n"
    )
    process = subprocess.run([sys.executable, "-c", script, str(source), str(target)], capture_output=True, text=True)
    assert process.stdout == "MemoryError: Not enough memory to convert the input.\n", process.stderr
    assert target.read_bytes() == b"old"

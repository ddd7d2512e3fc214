"""wgs84rd.dask.convert_files: the command line's bytes, counts and messages
for whole files and for files cut into byte ranges, on Dask's local
scheduler and on a real local cluster, one of whose workers is killed."""

import os
import re
import signal
import subprocess
import threading

import dask
import pytest

import wgs84rd
import wgs84rd.dask
from conftest import run_cli


def plain_text():
    # Every kind of line end, a byte-order mark, lines skipped and out of
    # the area far from the start, so that their line numbers are the whole file's.
    lines = ["\ufeff52.1551744,5.38720621,1"]
    for i in range(400):
        end = ("\n", "\r\n", "\r")[i % 3]
        lines.append(f"{50.8 + i * 0.006:.7f},{3.4 + i * 0.009:.7f},{i}{end}")
        if i == 350:
            lines.append("no position here\n")
        if i == 380:
            lines.append("57.5,9.5,99999999999\r\n")
    return "".join(lines[:1]) + "\n" + "".join(lines[1:]) + "51.9244201,4.4777326"


def quoted_csv_text():
    # Quoted cells whose line breaks look like rows: a cut inside one would
    # convert them. CR LF line ends, rows short of cells, a bad row late.
    rows = ["id,note,lat,lon\r\n"]
    for i in range(300):
        note = f'"line one\r\n{51.0 + i * 0.001},{5.0},fake\nand ""quoted"", too"' if i % 3 == 0 else f"n{i}"
        rows.append(f"{i},{note},{51.5 + i * 0.004:.6f},{4.1 + i * 0.007:.6f}\r\n")
        if i == 270:
            rows.append("bad,x,y,z\r\n271\r\n")
    return "".join(rows)


def semicolon_csv_text():
    # The decimal mark is found from the rows after the header: every
    # range must be converted with what the file's first rows say.
    rows = ["\ufeffnaam;breedte;lengte\r\n"]
    for i in range(3000):
        rows.append(f"p{i};{51.2 + i * 0.0007:.7f};{4.3 + i * 0.0009:.7f}\r\n".replace(".", ","))
    return "".join(rows)


# name, text, command-line options, keyword arguments
FILES = [
    ("plain.txt", plain_text(), [], {}),
    ("precise.txt", plain_text(), ["--precise"], {"precise": True}),
    # Its sentence names the method's own area, not the polynomial's.
    ("rigorous.txt", plain_text(), ["--method", "rigorous"], {"method": "rigorous"}),
    # Third fields as heights: one beyond the quasi-geoid, the last line without one.
    ("heights.txt", plain_text(), ["--method", "rdnaptrans", "--heights"], {"method": "rdnaptrans", "heights": True}),
    ("quoted.csv", quoted_csv_text(), ["--csv"], {"csv": True}),
    ("semicolon.csv", semicolon_csv_text(), ["--csv"], {"csv": True}),
]
SPLITS = [97, 1000, 8192, None]  # bytes a range; None: the default, no file cut


@pytest.fixture(scope="module")
def inputs(tmp_path_factory):
    """Each input in a folder of its own, with the command line's output and messages."""
    root = tmp_path_factory.mktemp("inputs")
    made = {}
    for name, text, options, keywords in FILES:
        folder = root / name.replace(".", "-")
        folder.mkdir()
        source = folder / name
        source.write_bytes(text.encode())
        run_cli(*options, source, root / f"cli-{name}")
        # The command line's sentences, as convert_file gives them (the line
        # on what was understood and the hint are convert_file's alone).
        converted = wgs84rd.convert_file(source, root / f"py-{name}", **keywords)
        messages = [line for line in converted.messages if line not in (converted.understood, converted.hint)]
        made[name] = (source, keywords, (root / f"cli-{name}").read_bytes(), messages)
    assert made["plain.txt"][3] and made["quoted.csv"][3]  # warnings whose line numbers are checked
    return made


def check_same_as_command_line(result, output, expected_bytes, messages):
    assert result.error is None, result.error
    assert output.read_bytes() == expected_bytes
    assert list(result.messages) == messages


def test_range_targets_fall_inside_quoted_cells():
    # The fixture shows the fault it is for: with each split, some range's
    # target offset lies inside a quoted cell (an odd number of quotes before it).
    text = quoted_csv_text()
    for split in SPLITS[:-1]:
        assert any(text[:t].count('"') % 2 for t in range(split, len(text), split)), split


def test_height_counts_summed_over_ranges(inputs, tmp_path):
    source, keywords, _, _ = inputs["heights.txt"]
    expected = wgs84rd.convert_file(source, tmp_path / "whole.txt", **keywords)
    assert expected.outside_geoid > 0 and expected.without_height > 0
    [result] = wgs84rd.dask.convert_files([source], tmp_path / "out", split_bytes=500, **keywords)
    assert (result.outside_geoid, result.without_height) == (expected.outside_geoid, expected.without_height)


def test_local_scheduler_without_a_client(inputs, tmp_path):
    source, keywords, expected, messages = inputs["quoted.csv"]
    [result] = wgs84rd.dask.convert_files([source], tmp_path / "out", split_bytes=500, **keywords)
    check_same_as_command_line(result, tmp_path / "out" / "quoted.csv", expected, messages)
    assert result.output == str(tmp_path / "out" / "quoted.csv") and result.input == str(source)
    assert os.listdir(tmp_path / "out") == ["quoted.csv"]


def test_gpx_output_named_as_the_csv_it_is(tmp_path):
    source = tmp_path / "rit.gpx"
    source.write_text('<gpx><wpt lat="52.1551744" lon="5.38720621"/></gpx>')
    [result] = wgs84rd.dask.convert_files([source], tmp_path / "out", gpx=True)
    assert result.error is None and result.output == str(tmp_path / "out" / "rit.csv")
    run_cli("--gpx", "-q", "--output-dir", tmp_path / "cli", source)
    assert os.listdir(tmp_path / "out") == ["rit.csv"]
    assert (tmp_path / "out" / "rit.csv").read_bytes() == (tmp_path / "cli" / "rit.csv").read_bytes()


def test_refused_before_anything_is_written(inputs, tmp_path):
    source, _, _, _ = inputs["plain.txt"]
    with pytest.raises(ValueError, match="holds the input"):
        wgs84rd.dask.convert_files([source], source.parent)
    twin = tmp_path / "plain.txt"
    twin.write_bytes(source.read_bytes())
    with pytest.raises(ValueError, match="would both be written to"):
        wgs84rd.dask.convert_files([source, twin], tmp_path / "out")
    with pytest.raises(ValueError, match="errors takes"):
        wgs84rd.dask.convert_files([source], tmp_path / "out", errors="ignore")
    with pytest.raises(ValueError, match="method takes"):
        wgs84rd.dask.convert_files([source], tmp_path / "out", method="best")
    with pytest.raises(TypeError, match="unexpected keyword"):
        wgs84rd.dask.convert_files([source], tmp_path / "out", output="x")
    with pytest.raises(FileNotFoundError, match="no file matches"):
        wgs84rd.dask.convert_files(str(tmp_path / "none-*.csv"), tmp_path / "out")
    assert sorted(os.listdir(tmp_path)) == ["plain.txt"]


@pytest.mark.skipif(os.geteuid() != 0, reason="needs a link of another user")
def test_another_users_link_in_a_sticky_folder_is_refused(inputs, tmp_path):
    """/tmp/rd, another user's link to a folder of the user's, as the output
    folder: refused before anything is made or written there."""
    source, _, _, _ = inputs["plain.txt"]
    mine = tmp_path / "mine"
    mine.mkdir()
    sticky = tmp_path / "sticky"
    sticky.mkdir()
    sticky.chmod(0o1777)
    os.symlink("../mine", sticky / "rd")
    os.lchown(sticky / "rd", 65534, 65534)
    for folder in (sticky / "rd", sticky / "rd" / "made"):
        with pytest.raises(PermissionError):
            wgs84rd.dask.convert_files([source], folder)
    assert os.listdir(mine) == []


@pytest.mark.parametrize("split", SPLITS, ids=[f"split {s}" for s in SPLITS])
@pytest.mark.parametrize("name", [f[0] for f in FILES])
def test_cluster_gives_the_command_lines_bytes(client, inputs, tmp_path, name, split):
    source, keywords, expected, messages = inputs[name]
    if split is not None:
        keywords = dict(keywords, split_bytes=split)
    [result] = wgs84rd.dask.convert_files(source, tmp_path, **keywords)  # a path alone is one input
    check_same_as_command_line(result, tmp_path / name, expected, messages)
    assert os.listdir(tmp_path) == [name]


def test_failing_inputs_are_reported_and_the_others_converted(client, inputs, tmp_path):
    good, keywords, expected, messages = inputs["quoted.csv"]
    utf16 = tmp_path / "utf16.csv"
    utf16.write_bytes("lat,lon\r\n52,5\r\n".encode("utf-16") * 200)
    missing = tmp_path / "missing.csv"
    out = tmp_path / "out"

    results = wgs84rd.dask.convert_files([missing, good, utf16], out, split_bytes=600, **keywords)
    assert [r.input for r in results] == [str(missing), str(good), str(utf16)]
    assert isinstance(results[0].error, FileNotFoundError) and results[0].output is None
    assert str(results[0].error) == f"Error opening file: {missing}: No such file or directory"
    check_same_as_command_line(results[1], out / "quoted.csv", expected, messages)
    assert isinstance(results[2].error, ValueError) and "UTF-16" in str(results[2].error)
    with pytest.raises(ValueError) as whole:
        wgs84rd.convert_file(utf16, tmp_path / "whole.csv", csv=True)
    assert str(results[2].error) == str(whole.value)  # split or not, convert_file's sentence
    assert os.listdir(out) == ["quoted.csv"]

    (out / "quoted.csv").unlink()
    with pytest.raises(FileNotFoundError, match="missing.csv"):
        wgs84rd.dask.convert_files([missing, good], out, errors="raise", **keywords)
    assert (out / "quoted.csv").read_bytes() == expected  # the others are done all the same


def read_only_later(folder):
    """Makes `folder` a place that can be made read-only part-way: a tmpfs
    mounted there, remounted read-only (root ignores a folder's mode), or
    else the folder's mode. Returns the functions that do and undo it."""
    if os.geteuid() != 0:
        return lambda: os.chmod(folder, 0o555), lambda: os.chmod(folder, 0o755)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16m", "tmpfs", str(folder)]).returncode != 0:
        pytest.skip("cannot mount a tmpfs here")
    frozen = []

    def freeze():
        if not frozen:
            subprocess.run(["mount", "-o", "remount,ro", str(folder)], check=True)
            frozen.append(True)

    def thaw():
        subprocess.run(["umount", str(folder)], check=True)

    return freeze, thaw


@pytest.mark.parametrize("split", [None, 500], ids=["whole", "in ranges"])
def test_an_output_folder_made_read_only_part_way_is_said(inputs, tmp_path, monkeypatch, split):
    # The folder turns read-only once the output is made, before it is put
    # in place: neither the output nor the private folder can be put or
    # removed, and convert_files raises naming both.
    import wgs84rd._convert_files as tasks

    source, keywords, _, _ = inputs["quoted.csv"]
    out = tmp_path / "out"
    out.mkdir()
    freeze, thaw = read_only_later(out)
    place = tasks._place

    def frozen_first(staged, target):
        freeze()
        return place(staged, target)

    monkeypatch.setattr(tasks, "_place", frozen_first)
    try:
        with dask.config.set(scheduler="sync"), pytest.raises(OSError) as caught:
            wgs84rd.dask.convert_files([source], out, **keywords, **({"split_bytes": split} if split else {}))
        [left] = os.listdir(out)
        assert re.fullmatch(r"\.wgs84rd-[0-9a-f]{32}\.tmp", left)
        message = str(caught.value)
        assert message.startswith(f"Error removing folder: {out / left}: ")
        assert f"1 of 1 output(s) not written; first: Error writing to file: {out / 'quoted.csv'}: " in message
    finally:
        thaw()


def test_the_scheduler_in_dasks_settings_wins_over_the_client(client, inputs, tmp_path, monkeypatch):
    # As dask.compute does: a scheduler chosen in the settings is the
    # user's word, although a client exists. The tasks then run here.
    import wgs84rd._convert_files as tasks

    ran = []
    convert_whole = tasks._convert_whole

    def recorded(source, *args, **kwargs):
        ran.append(source)
        return convert_whole(source, *args, **kwargs)

    monkeypatch.setattr(tasks, "_convert_whole", recorded)
    source, keywords, expected, messages = inputs["plain.txt"]
    with dask.config.set(scheduler="sync"):
        [result] = wgs84rd.dask.convert_files([source], tmp_path / "out", **keywords)
    assert ran == [str(source)]
    check_same_as_command_line(result, tmp_path / "out" / "plain.txt", expected, messages)


def test_a_glob_pattern_in_the_inputs_order(client, inputs, tmp_path):
    folder = tmp_path / "in"
    folder.mkdir()
    for name in ("b.txt", "a.txt", "c.txt"):
        (folder / name).write_bytes(inputs["plain.txt"][0].read_bytes())
    results = wgs84rd.dask.convert_files(str(folder / "*.txt"), tmp_path / "out", split_bytes=2000)
    assert [os.path.basename(r.input) for r in results] == ["a.txt", "b.txt", "c.txt"]
    assert all((tmp_path / "out" / n).read_bytes() == inputs["plain.txt"][2] for n in ("a.txt", "b.txt", "c.txt"))


def long_line_text(csv):
    # A line longer than the converter holds of one, in the middle: the
    # plain format converts its start, the CSV format refuses the file.
    rows = ["lat,lon,id\n"] if csv else []
    rows += [f"{51.0 + i * 1e-4:.6f},{4.0 + i * 1e-4:.6f},{i}\n" for i in range(8000)]
    rows.insert(4000, "52.5,5.5," + "7" * (1 << 20) + "\n")
    return "".join(rows)


@pytest.mark.parametrize("csv", [False, True], ids=["plain", "csv"])
def test_a_line_longer_than_the_converter_holds(client, tmp_path, csv):
    source = tmp_path / "long.txt"
    source.write_text(long_line_text(csv))
    [result] = wgs84rd.dask.convert_files([source], tmp_path / "out", split_bytes=150_000, csv=csv)
    if csv:
        with pytest.raises(ValueError) as whole:
            wgs84rd.convert_file(source, tmp_path / "whole.txt", csv=True)
        assert isinstance(result.error, ValueError) and str(result.error) == str(whole.value)
        assert "line 4001" in str(result.error)  # the whole file's line
        assert os.listdir(tmp_path / "out") == []
    else:
        expected = wgs84rd.convert_file(source, tmp_path / "whole.txt")
        assert result.error is None and (tmp_path / "out" / "long.txt").read_bytes() == (tmp_path / "whole.txt").read_bytes()
        assert result.messages == expected.messages and result.lines == expected.lines


def forget_loaded_functions():
    # A worker keeps the task functions it has unpickled, by their bytes:
    # forgotten, as distributed itself does after upload_file, so that the
    # next tasks take the module's functions as they are now.
    import distributed.worker

    cache = getattr(distributed.worker, "cache_loads", None)
    if cache is not None:
        cache.data.clear()


def gate_tasks(path):
    # Runs on each worker: every task waits at the gate first, so that one
    # worker can be killed while some tasks are done and the others wait.
    import wgs84rd._convert_files as tasks
    from conftest import through_gate

    tasks._ungated = {name: getattr(tasks, name) for name in ("_convert_whole", "_convert_range")}
    for name, original in tasks._ungated.items():

        def gated(*args, _original=original, **kwargs):
            return through_gate(path, _original, *args, **kwargs)

        setattr(tasks, name, gated)
    forget_loaded_functions()


def ungate_tasks():
    import wgs84rd._convert_files as tasks

    for name, original in getattr(tasks, "_ungated", {}).items():
        setattr(tasks, name, original)
    forget_loaded_functions()


def test_a_worker_killed_mid_way(client, inputs, tmp_path, gate):
    sources = []
    for copy in range(4):
        for name in ("quoted.csv", "semicolon.csv"):
            path = tmp_path / "in" / f"{copy}-{name}"
            path.parent.mkdir(exist_ok=True)
            path.write_bytes(inputs[name][0].read_bytes())
            sources.append(path)
    out = tmp_path / "out"
    client.wait_for_workers(2)
    pids = set(client.run(os.getpid).values())
    client.run(gate_tasks, gate.path)
    try:
        done = {}
        worker = threading.Thread(target=lambda: done.setdefault(
            "results", wgs84rd.dask.convert_files(sources, out, split_bytes=4000, csv=True)))
        worker.start()

        gate.let(6)
        gate.wait_done(6, "the conversion did not start")
        victim = sorted(pids)[0]
        os.kill(victim, signal.SIGKILL)
        assert worker.is_alive()  # the other tasks wait at the gate
        gate.let(10000)
        worker.join(120)
        assert not worker.is_alive()
    finally:
        client.run(ungate_tasks)

    for source, result in zip(sources, done["results"]):
        name = source.name.split("-", 1)[1]
        check_same_as_command_line(result, out / source.name, inputs[name][2], inputs[name][3])
    # No part, no temporary file, no private folder: the outputs alone.
    assert sorted(os.listdir(out)) == sorted(s.name for s in sources)
    client.wait_for_workers(2, timeout=60)
    assert victim not in set(client.run(os.getpid).values())


# name, bytes, keyword arguments: inputs of which not one record converts,
# or that are no text, each refused in ranges as convert_file refuses the
# whole file, the output left as it was.
REFUSED_IN_RANGES = [
    # Columns found by name, and not one row with a position.
    ("names.csv", ("lat,lon,name\n" + "".join(f"north,east,{i}\n" for i in range(400))).encode(), {"csv": True}),
    # Plain lines of which not one has a position.
    ("words.txt", "".join(f"Dorpsstraat {i}, Utrecht\n" for i in range(400)).encode(), {}),
    # A gzip file, as plain lines and as CSV: its start says it is no text.
    ("packed.txt", b"\x1f\x8b\x08\x00" + bytes(range(256)) * 8, {}),
    ("packed.csv", b"\x1f\x8b\x08\x00" + bytes(range(256)) * 8, {"csv": True}),
]


@pytest.mark.parametrize("name, data, keywords", REFUSED_IN_RANGES, ids=[case[0] for case in REFUSED_IN_RANGES])
def test_refused_in_ranges_as_convert_file_refuses(tmp_path, name, data, keywords):
    source = tmp_path / name
    source.write_bytes(data)
    out = tmp_path / "out"
    out.mkdir()
    (out / name).write_bytes(b"earlier\n")
    with pytest.raises(ValueError) as whole:
        wgs84rd.convert_file(source, tmp_path / "whole", **keywords)
    [result] = wgs84rd.dask.convert_files([source], out, split_bytes=500, **keywords)
    assert isinstance(result.error, ValueError) and str(result.error) == str(whole.value)
    assert (out / name).read_bytes() == b"earlier\n"
    assert sorted(os.listdir(out)) == [name]

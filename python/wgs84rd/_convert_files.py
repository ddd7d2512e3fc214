"""wgs84rd.dask.convert_files: files converted by the engine in Dask tasks.

The graph, for each input:

- a file up to ``split_bytes``: one task, convert_file into a private
  folder inside the output folder, then a rename into place;
- a larger file: first a plan task (the format's start, and range bounds
  at record ends, scanned by the engine), then one task per range writing
  a part, and a join task that appends the parts to the first one and
  renames it into place.

On a distributed client the whole files are handed out at once and a
file's ranges as soon as its plan is back, so that no file waits for the
scan of another.

Every task may run again (Dask reruns the tasks of a worker that died), so
each writes only files of its own that a rerun replaces whole, and nothing
appears under the output's name before it is complete. Whatever a killed
worker leaves lies in the private folder, removed at the end.
"""

from __future__ import annotations

import glob
import math
import numbers
import os
import shutil
import stat
import uuid
from dataclasses import dataclass, replace
from typing import Any, Dict, Iterable, List, Optional, Sequence, Tuple, Union

from . import ConversionResult, CorrectionGrid, PathLike, _core, _grid, _os_error, _result_of, _threads, convert_file

__all__ = ["FileResult", "convert_files"]


@dataclass(frozen=True)
class FileResult(ConversionResult):
    """What convert_files did with one input: convert_file's counts, and
    where the output went, or why there is none."""

    input: str = ""
    """The input's path, as given (or as the pattern found it)."""
    output: Optional[str] = None
    """The output's path; None when the input failed."""
    error: Optional[Exception] = None
    """Why the input failed (convert_file's exception), or None."""


@dataclass(frozen=True)
class _Failure:
    # Exceptions do not cross processes whole (an OSError's errno does not
    # survive pickling): the parts to make it again.
    kind: type
    errno: Optional[int]
    message: str

    @classmethod
    def of(cls, error: Exception) -> "_Failure":
        return cls(type(error), getattr(error, "errno", None), str(error))

    def exception(self) -> Exception:
        if issubclass(self.kind, OSError):
            return _os_error(self.errno or 0, self.message)
        try:
            return self.kind(self.message)
        except Exception:
            return RuntimeError(self.message)


def _engine_options(options: Dict[str, Any]) -> Dict[str, Any]:
    """convert_file's keywords as the engine's range functions take them."""
    keywords = dict(options)
    if "grid" in keywords:
        keywords["grid"] = _grid(keywords["grid"])
    keywords["threads"] = _threads(keywords.get("threads"))
    return keywords


def _place(staged: str, target: str) -> None:
    """Renames a finished output over `target`, keeping an old output's
    permission bits as the command line does."""
    try:
        mode = os.stat(target).st_mode
        if stat.S_ISREG(mode):
            os.chmod(staged, stat.S_IMODE(mode))
    except FileNotFoundError:
        pass
    try:
        os.replace(staged, target)
    except OSError as error:
        raise _os_error(error.errno or 0, f"Error writing to file: {target}: {os.strerror(error.errno or 0)}") from None


def _convert_whole(source: str, target: str, staged: str, options: Dict[str, Any]) -> Union[ConversionResult, _Failure]:
    try:
        result = convert_file(source, staged, **options)
        _place(staged, target)
        # The warnings, as a file converted in ranges has them; the line on
        # what was understood and the hint are convert_file's own.
        warnings_only = tuple(line for line in result.messages if line not in (result.understood, result.hint))
        return replace(result, messages=warnings_only)
    except Exception as error:
        return _Failure.of(error)


def _plan(source: str, ranges: int, range_bytes: int, options: Dict[str, Any]) -> Dict[str, Any]:
    try:
        return _core.plan_ranges(os.fsencode(source), ranges, range_bytes, **_engine_options(options))
    except Exception:
        return {"split": False}  # converted whole, which says what is wrong


def _convert_range(source: str, plan: Dict[str, Any], index: int, part: str, options: Dict[str, Any]) -> Dict[str, Any]:
    bounds = plan["bounds"]
    first, last = bounds[index], bounds[index + 1]
    ends = index + 2 == len(bounds)
    if first == last and index > 0 and not ends:
        return {"converted": True, "understood": False, "part": None, "size": 0, "report": None}
    outcome = _core.convert_range(
        os.fsencode(source), os.fsencode(part), plan["start"], plan["start_is_whole"], first, last, index == 0, ends,
        **_engine_options(options),
    )
    converted = outcome["converted"]
    return {
        "converted": converted,
        "understood": outcome["understood"],
        "part": part if converted else None,
        "size": os.path.getsize(part) if converted else 0,
        "report": outcome["report"],
    }


def _copy_into(source: str, out: Any) -> None:
    with open(source, "rb") as part:
        size = os.fstat(part.fileno()).st_size
        copied = 0
        try:
            while copied < size:
                sent = os.copy_file_range(part.fileno(), out.fileno(), size - copied)
                if sent == 0:
                    break
                copied += sent
        except (AttributeError, OSError):
            # No in-kernel copy here (an old kernel, another file system):
            # the rest through user space.
            part.seek(copied)
            out.seek(0, os.SEEK_END)
            shutil.copyfileobj(part, out, 1 << 20)


def _join(
    source: str, target: str, staged: str, parts: Sequence[Dict[str, Any]], options: Dict[str, Any]
) -> Union[ConversionResult, _Failure]:
    if not all(part["converted"] for part in parts):
        # The whole file again gives the command line's very failure (or,
        # when what failed is gone, its output).
        return _convert_whole(source, target, staged, options)
    reports = [part["report"] for part in parts if part["report"] is not None]
    combined = _core.combine_reports(
        reports, any(part["understood"] for part in parts), **_engine_options(options)
    )
    if combined["nothing_converted"]:
        # Not one record converted of an input that has some (the engine's
        # rule, as for a whole conversion): the whole file again gives
        # convert_file's failure, and the output stays as it was.
        for part in parts:
            if part["part"] is not None and os.path.exists(part["part"]):
                os.remove(part["part"])
        return _convert_whole(source, target, staged, options)
    pieces = [part for part in parts if part["part"] is not None]
    first = pieces[0]
    try:
        # The first part as it was written, then the others behind it: a
        # rerun of this join, after a worker died in it, starts again from
        # the same bytes.
        with open(first["part"], "r+b") as out:
            out.truncate(first["size"])
            out.seek(first["size"])
            for piece in pieces[1:]:
                _copy_into(piece["part"], out)
                os.remove(piece["part"])
        _place(first["part"], target)
    except FileNotFoundError:
        # A part is gone: this join ran before and was stopped part-way.
        return _convert_whole(source, target, staged, options)
    except OSError as error:
        if str(error).startswith("Error writing to file"):
            return _Failure.of(error)
        return _Failure(OSError, error.errno, f"Error writing to file: {target}: {os.strerror(error.errno or 0)}")
    return _result_of(combined)


def _input_paths(inputs: Union[PathLike, Iterable[PathLike]]) -> List[str]:
    if isinstance(inputs, (str, bytes, os.PathLike)):
        name = os.fsdecode(os.fspath(inputs))
        if not glob.has_magic(name):
            return [name]
        found = sorted(glob.glob(name))
        if not found:
            raise FileNotFoundError(f"no file matches {name}")
        return found
    return [os.fsdecode(os.fspath(path)) for path in inputs]


def _check_options(options: Dict[str, Any]) -> Dict[str, Any]:
    options = dict(options)
    options.setdefault("threads", 1)
    grid = options.get("grid")
    if grid is not None and not isinstance(grid, CorrectionGrid):
        # Read and checked once, here; workers get it by path.
        options["grid"] = CorrectionGrid(grid)
    _core.check_options(**_engine_options(options))  # unknown keywords and bad values, before any task runs
    return options


def convert_files(
    inputs: Union[PathLike, Iterable[PathLike]],
    output_dir: PathLike,
    *,
    split_bytes: int = 256 * 2**20,
    errors: str = "report",
    **options: Any,
) -> List[FileResult]:
    """Converts files on the current Dask client, each into `output_dir`
    under its own name, with the command line's bytes.

    ::

        from distributed import Client
        client = Client("tcp://scheduler:8786")    # or Client(LocalCluster(...)); none: Dask's local threads
        results = wgs84rd.dask.convert_files("gps/*.csv", "rd/", csv=True, method="rigorous")
        for result in results:
            print(result.input, result.records, result.error or "")

    ``inputs`` is a path, a glob pattern or a list of paths; ``options`` are
    convert_file's (``csv=True``, ``method=``, ``grid=``, ...; ``threads``
    per task, default 1). One task per file; a file larger than
    ``split_bytes`` is cut into ranges at record ends (a CSV row ends where
    the CSV reader finds it, quotes and all), converted by a task each,
    and joined in order. Each output is put in place only when complete;
    whatever a worker that died leaves behind is removed.

    Returns a FileResult per input, in the inputs' order, with its counts
    and messages as convert_file gives them for the whole file. An input
    that fails (missing, unreadable, not CSV) gets the exception in
    ``error`` and does not stop the others; ``errors="raise"`` raises the
    first one once all the inputs are done. Raises ValueError up front when
    `output_dir` holds an input or two inputs have the same name.
    """
    if errors not in ("report", "raise"):
        raise ValueError(f"errors takes 'report' or 'raise', not {errors!r}")
    if isinstance(split_bytes, bool) or not isinstance(split_bytes, numbers.Integral) or split_bytes < 1:
        raise ValueError(f"split_bytes takes a whole number of bytes from 1, not {split_bytes!r}")
    options = _check_options(options)
    paths = _input_paths(inputs)
    folder = os.fsdecode(os.fspath(output_dir))
    # The command line's --output-dir rule: no output over an input or another output.
    targets = _core.outputs_in_folder(paths, folder, **_engine_options(options))
    _core.make_folders(folder)

    import dask
    import dask.base

    token = uuid.uuid4().hex
    private = os.path.join(folder, f".wgs84rd-{token}.tmp")
    os.mkdir(private)
    try:
        jobs = [
            _Job(path, target, os.path.join(private, f"{token[:8]}-{index}"), f"{token[:8]}-{index}")
            for index, (path, target) in enumerate(zip(paths, targets))
        ]
        outcomes = _run(dask, jobs, int(split_bytes), options)
    except BaseException:
        _remove(private)  # what went wrong is the exception's to say
        raise

    results = []
    for path, target, outcome in zip(paths, targets, outcomes):
        if isinstance(outcome, _Failure):
            results.append(FileResult(0, 0, 0, 0, 0, 0, (), input=path, output=None, error=outcome.exception()))
        else:
            results.append(FileResult(**vars(outcome), input=path, output=target))
    left = _remove(private)
    if left is not None:
        # The folder turned read-only part-way (a remount, a chmod): what
        # lies in it cannot go, and whoever made it so must hear of it.
        failed = [result for result in results if result.error is not None]
        also = f" ({len(failed)} of {len(results)} output(s) not written; first: {failed[0].error})" if failed else ""
        raise _os_error(left.errno or 0, f"Error removing folder: {private}: {left.strerror}{also}") from left
    if errors == "raise":
        for result in results:
            if result.error is not None:
                raise result.error
    return results


def _remove(private: str) -> Optional[OSError]:
    """Removes the private folder and what is in it; the first error when
    some of it is still there."""
    shutil.rmtree(private, ignore_errors=True)
    if not os.path.lexists(private):
        return None
    # Once more, to learn why: the first entry that will not go.
    try:
        for root, folders, files in os.walk(private, topdown=False):
            for name in files:
                os.remove(os.path.join(root, name))
            for name in folders:
                os.rmdir(os.path.join(root, name))
        os.rmdir(private)
    except OSError as error:
        return error
    return None


@dataclass(frozen=True)
class _Job:
    source: str
    target: str
    staged: str  # its files in the private folder start so
    key: str


def _split_sizes(jobs: List[_Job], split_bytes: int) -> Dict[int, int]:
    """The inputs to cut into ranges, by index: how many ranges each."""
    ranges = {}
    for index, job in enumerate(jobs):
        try:
            size = os.path.getsize(job.source)
        except OSError:
            size = 0  # convert_file says why
        if size > split_bytes:
            ranges[index] = math.ceil(size / split_bytes)
    return ranges


def _input_tasks(job: _Job, plan: Optional[Dict[str, Any]], ranges: int, options: Dict[str, Any], task: Any) -> Any:
    """An input's tasks once its plan is known (None: not split), made by
    `task(key, function, *arguments)`; returns the one giving its outcome."""
    if plan is None or not plan["split"]:
        return task(f"wgs84rd_file-{job.key}", _convert_whole, job.source, job.target, job.staged + ".out", options)
    parts = [
        task(f"wgs84rd_range-{job.key}-{k}", _convert_range, job.source, plan, k, f"{job.staged}.part{k}", options)
        for k in range(ranges)
    ]
    return task(f"wgs84rd_join-{job.key}", _join, job.source, job.target, job.staged + ".out", parts, options)


def _current_client(dask: Any) -> Any:
    """The distributed client that dask.compute would use now, or None (no
    client, or another scheduler chosen in Dask's settings)."""
    scheduler = dask.base.get_scheduler()
    owner = getattr(scheduler, "__self__", None)
    try:
        from distributed import Client
    except ImportError:
        return None
    return owner if isinstance(owner, Client) else None


def _run(dask: Any, jobs: List[_Job], split_bytes: int, options: Dict[str, Any]) -> Tuple[Any, ...]:
    """Runs every input's tasks on the current distributed client, else on
    Dask's local scheduler. Keys begin with what the task does: the
    scheduler learns how long tasks take by that prefix."""
    ranges = _split_sizes(jobs, split_bytes)
    client = _current_client(dask)
    if client is not None:
        return _run_on_client(client, jobs, ranges, split_bytes, options)
    delayed = dask.delayed
    plans = dask.compute(*[
        delayed(_plan, pure=False)(jobs[i].source, n, split_bytes, options, dask_key_name=f"wgs84rd_plan-{jobs[i].key}")
        for i, n in ranges.items()
    ])
    planned = dict(zip(ranges, plans))

    def task(key: str, function: Any, *arguments: Any) -> Any:
        return delayed(function, pure=False)(*arguments, dask_key_name=key)

    return dask.compute(*[
        _input_tasks(job, planned.get(index), ranges.get(index, 0), options, task) for index, job in enumerate(jobs)
    ])


def _run_on_client(
    client: Any, jobs: List[_Job], ranges: Dict[int, int], split_bytes: int, options: Dict[str, Any]
) -> Tuple[Any, ...]:
    """The whole files at once, and a large file's ranges as soon as its
    plan is back, not after every plan: the client hands each task to the
    scheduler itself.

    The ranges get their plan as it is rather than as a task's result, so
    that Dask places them on idle workers instead of queueing them behind
    the worker that holds the plan.
    """
    from distributed import as_completed

    outcomes: Dict[int, Any] = {}

    def task(key: str, function: Any, *arguments: Any) -> Any:
        return client.submit(function, *arguments, key=key, pure=False)

    def submit(index: int, plan: Optional[Dict[str, Any]]) -> None:
        outcomes[index] = _input_tasks(jobs[index], plan, ranges.get(index, 0), options, task)

    plans = {
        client.submit(_plan, jobs[i].source, n, split_bytes, options, key=f"wgs84rd_plan-{jobs[i].key}", pure=False): i
        for i, n in ranges.items()
    }
    for index in range(len(jobs)):
        if index not in ranges:
            submit(index, None)
    for planned in as_completed(plans):
        submit(plans[planned], planned.result())
    return tuple(client.gather([outcomes[index] for index in range(len(jobs))]))

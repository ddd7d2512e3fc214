"""Runs the README's command-line examples and compares what they print.

    readme_examples.py README.md SOURCE_DIR BIN_DIR

An example is a ```sh block of `$ command` lines, each followed by what it
prints. The commands run in a scratch copy of the examples folder, with
BIN_DIR first on PATH, so that the program under test is the one run.
"""

import os
import shutil
import subprocess
import sys
import tempfile


def examples(readme):
    block = None
    for line in readme.splitlines():
        if line.startswith("```"):
            if block is None and line.strip() == "```sh":
                block = []
            elif block is not None:
                yield from commands(block)
                block = None
        elif block is not None:
            block.append(line)


def commands(block):
    command, output = None, []
    for line in block:
        if line.startswith("$ "):
            if command:
                yield command, output
            command, output = line[2:], []
        elif command:
            output.append(line)
    if command:
        yield command, output


def main():
    readme_path, source, bin_dir = sys.argv[1:]
    with open(readme_path, encoding="utf-8") as readme:
        found = [example for example in examples(readme.read()) if example[0].startswith("wgs84rd ")]
    if not found:
        sys.exit("no '$ wgs84rd ...' examples in " + readme_path)
    failed = False
    with tempfile.TemporaryDirectory() as scratch:
        shutil.copytree(os.path.join(source, "examples"), os.path.join(scratch, "examples"))
        environment = dict(os.environ, PATH=os.path.abspath(bin_dir) + os.pathsep + os.environ["PATH"])
        for command, expected in found:
            run = subprocess.run(["sh", "-c", command], cwd=scratch, env=environment, capture_output=True)
            # The README shows the lines without their CR LF and byte-order mark.
            printed = run.stdout.decode("utf-8").replace("\ufeff", "").replace("\r\n", "\n").splitlines()
            if run.returncode != 0 or printed != expected:
                failed = True
                print("FAIL: %s\n  exit %d, printed %r\n  the README shows %r\n  %s"
                      % (command, run.returncode, printed, expected, run.stderr.decode()), file=sys.stderr)
    if failed:
        sys.exit(1)
    print("README: %d command-line examples print what it shows" % len(found))


if __name__ == "__main__":
    main()

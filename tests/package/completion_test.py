"""The bash completion script, driven as bash drives it on Tab: every option
`wgs84rd --help` lists, file names where a file is expected, and after
--method the methods the program accepts.

    completion_test.py PROGRAM COMPLETION_SCRIPT
"""

import os
import re
import shlex
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging"))
import help_options  # noqa: E402

BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"


def complete(script, line, folder):
    """What Tab offers at the end of `line`, in `folder`."""
    words = shlex.split(line) + ([""] if line.endswith(" ") else [])
    driver = """
        source %s
        source %s
        COMP_LINE=%s
        COMP_POINT=${#COMP_LINE}
        COMP_WORDS=(%s)
        COMP_CWORD=%d
        _wgs84rd
        printf '%%s\\n' "${COMPREPLY[@]}"
    """ % (BASH_COMPLETION, shlex.quote(script), shlex.quote(line), " ".join(shlex.quote(w) for w in words),
           len(words) - 1)
    run = subprocess.run(["bash", "--norc", "--noprofile", "-c", driver], cwd=folder, capture_output=True, text=True)
    if run.returncode != 0:
        raise SystemExit("FAIL: bash exits %d completing %r: %s" % (run.returncode, line, run.stderr))
    return sorted(word for word in run.stdout.split("\n") if word)


def accepts_method(program, method):
    return subprocess.run([program, "--method", method, "--version"], capture_output=True).returncode == 0


def main():
    program, script = (os.path.abspath(path) for path in sys.argv[1:])
    failures = []

    def expect(line, wanted, folder):
        offered = complete(script, line, folder)
        if offered != sorted(wanted):
            failures.append("%r offers %s, not %s" % (line, offered, sorted(wanted)))

    try:
        options = help_options.from_program(program)
    except ValueError as problem:
        sys.exit("FAIL: %s" % problem)
    names = [name for option in options for name in option.names]
    with tempfile.TemporaryDirectory() as folder:
        os.mkdir(os.path.join(folder, "sub"))
        for file in ("gps.csv", "rdtrans2018.gsb"):
            open(os.path.join(folder, file), "w").close()
        everything = ["gps.csv", "rdtrans2018.gsb", "sub"]  # bash adds the slash of a folder

        expect("wgs84rd -", names, folder)
        expect("wgs84rd --csv --", [name for name in names if name.startswith("--")], folder)
        expect("wgs84rd --pre", ["--precise"], folder)
        expect("wgs84rd ", everything, folder)                # INPUT and OUTPUT are files
        expect("wgs84rd --csv gps.csv ", everything, folder)
        expect("wgs84rd r", ["rdtrans2018.gsb"], folder)

        for option in options:
            if not option.value:
                continue
            long_name = [name for name in option.names if name.startswith("--")][0]
            if option.value in ("FILE", "PATH"):
                expect("wgs84rd %s " % long_name, everything, folder)
                expect("wgs84rd %s=rd" % long_name, ["rdtrans2018.gsb"], folder)
            elif option.value in ("DIR", "FOLDER", "DIRECTORY"):
                expect("wgs84rd %s " % long_name, ["sub"], folder)
            elif option.value == "METHOD":
                methods = complete(script, "wgs84rd %s " % long_name, folder)
                for method in methods:
                    if not accepts_method(program, method):
                        failures.append("after --method Tab offers '%s', which wgs84rd refuses" % method)
                # Every method the refusal names that the program takes is offered.
                refusal = subprocess.run([program, "--method", "no-such-method", "x", "y"],
                                         capture_output=True, text=True).stderr.split("\n")[0]
                for word in set(re.findall(r"[a-z][a-z0-9-]*", refusal)) - {"no-such-method", "method"}:
                    if word not in methods and accepts_method(program, word):
                        failures.append("wgs84rd takes --method %s, Tab does not offer it (offers %s)" % (word, methods))
                if not methods:
                    failures.append("after --method Tab offers nothing")
                expect("wgs84rd --method=r", [m for m in methods if m.startswith("r")], folder)
            else:
                # A number, a column or a character is typed; no file names for it.
                expect("wgs84rd %s " % long_name, [], folder)

    for failure in failures:
        print("FAIL: " + failure, file=sys.stderr)
    if failures:
        sys.exit(1)
    print("completion: the %d options of --help, files, methods" % len(names))


if __name__ == "__main__":
    main()

"""The options `wgs84rd --help` lists, read from its text.

The help text is the one list of options the program itself keeps, so the
completion script is made from it and the man page is checked against it.
An option line is two spaces, the names (`-h, --help`), an optional value
name in capitals (`--grid FILE`), two or more spaces and the description.
"""

import re
import subprocess
from typing import List, NamedTuple, Optional

OPTION_LINE = re.compile(r"^  ((?:-[A-Za-z0-9], )?--[a-z0-9][a-z0-9-]*)(?:[ =]([A-Z][A-Z0-9_]*))?(?:\s{2,}(.*))?$")


class Option(NamedTuple):
    names: List[str]      # ["-h", "--help"]
    value: Optional[str]  # "FILE", or None for a flag
    description: str

    @property
    def signature(self):
        """`-h, --help` or `--grid FILE`, as the help text and the man page write it."""
        return ", ".join(self.names) + (" " + self.value if self.value else "")


def parse(help_text, unreadable=None):
    """The options; lines that start like an option but are not read as one
    go into `unreadable` when it is given, else they are an error."""
    options = []
    for line in help_text.splitlines():
        match = OPTION_LINE.match(line)
        if match:
            names, value, description = match.groups()
            options.append(Option(names.split(", "), value, (description or "").strip()))
        elif line.lstrip().startswith("-") and line.startswith("  "):
            if unreadable is None:
                raise ValueError("an option line of --help not in the form '  --name VALUE  what it does': " + line)
            unreadable.append(line)
    if not options:
        raise ValueError("no option lines found in the help text")
    return options


def help_text(program):
    return subprocess.run([program, "--help"], check=True, capture_output=True, text=True).stdout


def from_program(program, unreadable=None):
    return parse(help_text(program), unreadable)


def choices(option):
    """The words a value may be, from a description such as
    'polynomial (default) or rigorous (ETRS89, ...)'."""
    text = re.sub(r"\([^)]*\)", " ", option.description.split(";")[0])
    words = []
    for piece in re.split(r",|\bor\b", text):
        found = re.findall(r"[a-z][a-z0-9-]*", piece)
        if found:
            words.append(found[-1])
    return words

"""The man page against `wgs84rd --help`: the same options, each entry
written for one with an example, the same exit statuses, and a page that man renders without a
warning; and the command line's reference page showing the same options.

    manual_test.py PROGRAM SOURCE.md PAGE.1

An option added to --help is on the page by its help line at once.
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging"))
import help_options  # noqa: E402


def documented_options(source):
    """The `### --option VALUE` entries of the OPTIONS section, each with its text."""
    section = re.search(r"^## OPTIONS\n(.*?)(?=^## )", source, re.S | re.M)
    if not section:
        raise SystemExit("FAIL: no '## OPTIONS' section")
    entries = re.split(r"^### ", section.group(1), flags=re.M)[1:]
    return {entry.split("\n", 1)[0].strip(): entry for entry in entries}


def example_lines(entry):
    """The `wgs84rd ...` lines of an entry's examples, indented or fenced."""
    lines, fenced = [], False
    for line in entry.splitlines():
        if line.startswith("```"):
            fenced = not fenced
        elif (fenced or line.startswith("    ")) and line.strip().startswith("wgs84rd "):
            lines.append(line.strip())
    return lines


def exit_statuses(text, start):
    """The statuses (0, 1, ..., 128+N) of a list or table that follows the line `start`."""
    lines = text.split("\n")
    begin = next(i for i, line in enumerate(lines) if line.startswith(start))
    statuses = []
    for line in lines[begin + 1:]:
        match = re.match(r"^(?:  |\| )(\d+(?:\+N)?) ", line)
        if match:
            statuses.append(match.group(1))
        elif statuses and not line.strip():
            break
    return statuses


def usage_block_options(page):
    """The options of the `Usage: wgs84rd` block a reference page copies from --help."""
    block = re.search(r"^```\n(Usage: wgs84rd .*?)^```", page, re.S | re.M)
    return {option.signature for option in help_options.parse(block.group(1))} if block else None


def main():
    program, source_path, page_path = sys.argv[1:]
    failures = []
    try:
        listed = {option.signature: option for option in help_options.from_program(program)}
    except ValueError as problem:
        sys.exit("FAIL: %s" % problem)
    with open(source_path, encoding="ascii") as page_source:
        source = page_source.read()
    documented = documented_options(source)

    # An option without an entry of its own is on the page by its help line
    # (md2man.py makes the section from --help); one with an entry shows
    # its use.
    for signature in documented.keys() - listed.keys():
        failures.append("the man page documents '%s', --help does not list it (%s)" % (signature, source_path))
    for signature, entry in documented.items():
        names = re.findall(r"(?<![\w-])-{1,2}[A-Za-z0-9][A-Za-z0-9-]*", signature)
        examples = example_lines(entry)
        if not any(name in example.split() or any(word.startswith(name + "=") for word in example.split())
                   for example in examples for name in names):
            failures.append("the man page's '%s' has no example using it (an indented 'wgs84rd ...' line)" % signature)

    help_text = help_options.help_text(program)
    in_help, in_page = exit_statuses(help_text, "Exit status"), exit_statuses(source, "## EXIT STATUS")
    if in_help != in_page:
        failures.append("--help gives the exit statuses %s, the man page %s" % (in_help, in_page))

    # The command line's reference page shows the options as --help does.
    reference_path = os.path.normpath(os.path.join(os.path.dirname(source_path), "..", "command-line.md"))
    with open(reference_path, encoding="utf-8") as reference:
        copied = usage_block_options(reference.read())
    if copied is None:
        failures.append("%s has no ``` block starting 'Usage: wgs84rd'" % reference_path)
    elif copied != listed.keys():
        failures.append("the Usage block of %s differs from --help: paste the new --help there (%s)"
                        % (reference_path, ", ".join(sorted(copied ^ listed.keys()))))

    rendered = subprocess.run(["man", "--warnings", "-l", page_path], capture_output=True, text=True,
                              env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MAN_KEEP_FORMATTING=""))
    if rendered.returncode != 0 or rendered.stderr:
        failures.append("man --warnings -l %s: exit %d\n%s" % (page_path, rendered.returncode, rendered.stderr))
    text = re.sub(r".\x08", "", rendered.stdout)
    for heading in ("NAME", "SYNOPSIS", "OPTIONS", "EXIT STATUS", "OUTPUT ON FAILURE", "ACCURACY", "FILES",
                    "ENVIRONMENT", "EXAMPLES"):
        if not re.search(r"^%s$" % heading, text, re.M):
            failures.append("the rendered page has no %s section" % heading)
    for signature in listed:
        # A tag as wide as the indent less one (--xlsx) is followed by one space.
        if not re.search(r"^ +%s$|^ +%s  |^ {7}%s (?=\S)" % ((re.escape(signature),) * 2 + (re.escape(signature) if len(signature) == 6 else "\0",)),
                         text, re.M):
            failures.append("the rendered page does not show '%s' as an option" % signature)

    for failure in failures:
        print("FAIL: " + failure, file=sys.stderr)
    if failures:
        sys.exit(1)
    print("man page: the %d options of --help, each written entry with an example; renders without warnings" % len(listed))


if __name__ == "__main__":
    main()

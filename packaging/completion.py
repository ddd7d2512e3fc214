#!/usr/bin/env python3
"""Writes the bash completion script for wgs84rd from its `--help`.

    completion.py PROGRAM OUTPUT

Every option the help text lists is offered; after an option, its value is
completed by the value's name: FILE a file, DIR a folder, METHOD one of the
methods the help line names; other values (numbers, columns) are typed.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import help_options  # noqa: E402

TEMPLATE = """\
# bash completion for wgs84rd; made from `wgs84rd --help` by packaging/completion.py
_wgs84rd()
{{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
{value_cases}
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '{options}' -- "$cur"))
        return
    fi
    _filedir
}} &&
    complete -F _wgs84rd wgs84rd
"""


def value_action(option):
    if option.value in ("FILE", "PATH"):
        return "_filedir"
    if option.value in ("DIR", "FOLDER", "DIRECTORY"):
        return "_filedir -d"
    if option.value == "METHOD":
        return "COMPREPLY=($(compgen -W '%s' -- \"$cur\"))" % " ".join(help_options.choices(option))
    return ":"  # typed by hand: a number, a column, a character


def value_cases(options):
    """One case for each way of completing a value, naming its options."""
    by_action = {}
    for option in options:
        if option.value:
            by_action.setdefault(value_action(option), []).extend(
                name for name in option.names if name.startswith("--"))
    return "\n".join("        %s)\n            %s\n            return\n            ;;" % ("|".join(names), action)
                     for action, names in by_action.items())


def script(options):
    return TEMPLATE.format(
        value_cases=value_cases(options),
        options=" ".join(name for option in options for name in option.names))


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: completion.py PROGRAM OUTPUT")
    unreadable = []
    options = help_options.from_program(sys.argv[1], unreadable)
    # The build goes on without them; the package tests fail on them.
    for line in unreadable:
        print("completion.py: warning: not completed, not in the form '  --name VALUE  what it does': "
              + line.strip(), file=sys.stderr)
    with open(sys.argv[2], "w") as output:
        output.write(script(options))


if __name__ == "__main__":
    main()

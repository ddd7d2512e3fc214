#!/usr/bin/env python3
"""Turns the man page's Markdown source into roff for man(1).

    md2man.py SOURCE.md VERSION OUTPUT.1 [PROGRAM]

Given the program, the OPTIONS section is made from its option table as
`PROGRAM --help` prints it: every option in its order, its help line first,
then what the source's `### --option` entry adds (more text, an example).
An option the source has no entry for gets its help line alone, so that a
new option (a new format's) is on the page at once.

The source stays readable as Markdown (it is also a page on the web), so
it keeps to a small part of it, every piece of which man renders well:

    # name(1) -- what it does       the title, the NAME section
    ## SECTION                      a section
    ### --option VALUE              an option: the tag, then its text
    paragraphs, `code`, *italic*    text
    - an item                       a list item (its further lines indented)
        four-space indented lines   an example, shown as it is (or ``` fenced)
    | a | b |  tables               a table (tbl), ---: aligns right

Anything else is an error, so that the page never shows Markdown
the converter did not understand.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import help_options  # noqa: E402


def escape(text):
    """Roff's special characters in running text."""
    return text.replace("\\", "\\e")


def code(text):
    # Dashes in code are minus signs, so that options copied from the page work.
    return escape(text).replace("-", "\\-")


def inline(text):
    """`code` in bold, *words* in italic, everything else as it is."""
    out = []
    for piece in re.split(r"(`[^`]+`|\*[^*]+\*)", text):
        if piece.startswith("`") and piece.endswith("`") and len(piece) > 1:
            out.append("\\fB" + code(piece[1:-1]) + "\\fR")
        elif piece.startswith("*") and piece.endswith("*") and len(piece) > 1:
            out.append("\\fI" + escape(piece[1:-1]) + "\\fR")
        else:
            if "`" in piece or "](" in piece:
                raise ValueError("unsupported Markdown: " + piece)
            out.append(escape(piece))
    return "".join(out)


def text_lines(text):
    """Filled text, one source line a roff line; a line may not start with a control character."""
    lines = []
    for line in inline(text).split("\n"):
        if line.startswith((".", "'")):
            line = "\\&" + line
        lines.append(line)
    return lines


def option_tag(heading):
    """`-h, --help` or `--grid FILE`: option names in bold, their values in italic."""
    words = []
    for word in heading.split():
        comma = "," if word.endswith(",") else ""
        word = word.rstrip(",")
        if word.startswith("-"):
            words.append("\\fB" + code(word) + "\\fR" + comma)
        else:
            words.append("\\fI" + escape(word) + "\\fR" + comma)
    return " ".join(words)


def table(rows):
    cells = [[cell.strip() for cell in row.strip().strip("|").split("|")] for row in rows]
    header, rule, body = cells[0], cells[1], cells[2:]
    for row in body:
        if len(row) != len(header):
            raise ValueError("table row with %d cells under %d headers" % (len(row), len(header)))
    # The widest column takes the width the others leave and wraps its cells.
    widths = [max(len(row[column]) for row in [header] + body) for column in range(len(header))]
    wrapped = widths.index(max(widths))
    align = ["r" if spec.endswith(":") else "l" for spec in rule]
    align[wrapped] += "x"

    def cell(content, column):
        rendered = inline(content)
        return "T{\n" + rendered + "\nT}" if column == wrapped else rendered

    # A table starts on a new page unless it fits on this one: a wrapped
    # cell's text block cannot be split across pages, and where the pages
    # break moves whenever text is added above the table.
    out = [".ne %dv" % (2 * len(body) + 3), ".TS", "tab(\t);", " ".join("l" for _ in header), " ".join(align) + "."]
    out.append("\t".join("\\fB" + inline(name) + "\\fR" for name in header))
    out.append("_")
    for row in body:
        out.append("\t".join(cell(content, column) for column, content in enumerate(row)))
    out.append(".TE")
    return out


def example(block, in_option):
    """Lines shown as they are: under an option's text, or indented."""
    shown = ["\\&" + code(line) for line in block]
    if in_option:
        return [".IP", ".nf"] + shown + [".fi"]
    return [".PP", ".RS 4", ".nf"] + shown + [".fi", ".RE"]


def help_sentence(description):
    """A help line as the entry's first sentence: options as code, capitalized, ended."""
    text = re.sub(r"(?<![\w`-])(-{1,2}[a-z][a-z0-9-]*)", r"`\1`", description)
    text = text[:1].upper() + text[1:]
    return text if text.endswith(".") else text + "."


def with_options(source, options):
    """The source with its OPTIONS section made from `options` (help_options.Option, in order)."""
    section = re.search(r"^## OPTIONS\n(.*?)(?=^## )", source, re.S | re.M)
    if not section:
        raise ValueError("no '## OPTIONS' section")
    parts = re.split(r"^### ", section.group(1), flags=re.M)
    intro, entries = parts[0], {}
    for entry in parts[1:]:
        heading, _, body = entry.partition("\n")
        entries[heading.strip()] = body.strip("\n")
    listed = {option.signature for option in options}
    unknown = [heading for heading in entries if heading not in listed]
    if unknown:
        raise ValueError("the OPTIONS section has entries --help does not list: " + ", ".join(unknown))
    made = [intro.rstrip("\n") + "\n"]
    for option in options:
        body = entries.get(option.signature, "")
        made.append("### %s\n\n%s\n" % (option.signature, help_sentence(option.description)) +
                    ("\n" + body + "\n" if body else ""))
    return source[:section.start(1)] + "\n".join(made) + "\n" + source[section.end(1):]


def convert(source, version):
    lines = source.split("\n")
    title = re.match(r"# (\S+)\((\d)\) -- (.+)$", lines[0])
    if not title:
        raise ValueError("the first line must be '# name(section) -- what it does'")
    name, section, summary = title.groups()
    out = [
        "'\\\" t",
        '.TH %s %s "" "%s %s" "User Commands"' % (name.upper(), section, name, version),
        ".SH NAME",
        "%s \\- %s" % (code(name), escape(summary)),
    ]
    in_option = False
    i = 1
    while i < len(lines):
        line = lines[i]
        if not line.strip():
            i += 1
            continue
        if line.startswith("## "):
            out.append(".SH " + line[3:].strip())
            in_option = False
            i += 1
        elif line.startswith("### "):
            out += [".TP", option_tag(line[4:].strip())]
            in_option = True
            first_in_option = True
            i += 1
            continue
        elif line.startswith("    "):
            block = []
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                block.append(lines[i][4:])
                i += 1
            while block and not block[-1].strip():
                block.pop()
            out += example(block, in_option)
        elif line.startswith("|"):
            rows = []
            while i < len(lines) and lines[i].startswith("|"):
                rows.append(lines[i])
                i += 1
            out += [".PP"] + table(rows)
        elif line.startswith("```"):
            block = []
            i += 1
            while i < len(lines) and not lines[i].startswith("```"):
                block.append(lines[i])
                i += 1
            i += 1
            out += example(block, in_option)
        elif line.startswith("- "):
            item = [line[2:].strip()]
            i += 1
            while i < len(lines) and lines[i].startswith("  ") and lines[i].strip():
                item.append(lines[i].strip())
                i += 1
            out += [".IP \\(bu 2"] + text_lines("\n".join(item))
        elif line.startswith(("#", "* ", ">")):
            raise ValueError("line %d: unsupported Markdown: %s" % (i + 1, line))
        else:
            paragraph = []
            while i < len(lines) and lines[i].strip() and not lines[i].startswith(("#", "    ", "|", "- ", "```")):
                paragraph.append(lines[i].strip())
                i += 1
            if in_option and first_in_option:
                pass  # the option's first paragraph follows its tag directly
            else:
                out.append(".IP" if in_option else ".PP")
            out += text_lines("\n".join(paragraph))
        first_in_option = False
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit("usage: md2man.py SOURCE.md VERSION OUTPUT.1 [PROGRAM]")
    source_path, version, output_path = sys.argv[1:4]
    with open(source_path, encoding="ascii") as source:
        try:
            text = source.read()
            if len(sys.argv) == 5:
                text = with_options(text, help_options.from_program(sys.argv[4]))
            page = convert(text, version)
        except ValueError as problem:
            sys.exit("md2man: %s: %s" % (source_path, problem))
    with open(output_path, "w", encoding="ascii") as output:
        output.write(page)


if __name__ == "__main__":
    main()

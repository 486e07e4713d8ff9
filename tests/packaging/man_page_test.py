#!/usr/bin/env python3
"""A manual page in step with its program's --help, and readable by the man tools.

    man_page_test.py PAGE PROGRAM VERSION

PAGE is the built (configured) page. Every option that starts a line of --help's option table
must be an entry of the page's OPTIONS section, and every entry there an option --help lists;
each QUENDAL_ variable --help names must be an entry of ENVIRONMENT; each command of the usage
lines ("PROGRAM COMMAND ...") an entry of COMMANDS. groff must format the page without a
warning, lexgrog must find its NAME line, and the page must carry the project's version.
"""
import os
import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])(--?[a-zA-Z][a-z0-9-]*)")


def help_text(program):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    done = subprocess.run([program, "--help"], capture_output=True, text=True, env=env, timeout=30)
    if done.returncode != 0:
        sys.exit(f"{program} --help exited with {done.returncode}: {done.stderr}")
    return done.stdout


def help_options(text):
    """The options that start a line of the option table: '  --name ...' or '  -n, --name ...'."""
    options = set()
    for line in text.splitlines():
        match = re.match(r"^ {1,8}((?:-[a-zA-Z], )?--[a-z][a-z0-9-]*)", line)
        if match:
            options.update(OPTION.findall(match.group(1)))
    return options


def help_commands(text, name):
    """The commands of the usage lines: the word after the program's name that is no option."""
    commands = set()
    for line in text.splitlines():
        match = re.match(r"^(?:Usage:)?\s+" + re.escape(name) + r" ([a-z]+)\b", line)
        if match:
            commands.add(match.group(1))
    return commands


def plain(roff):
    """A roff line's text: escaped hyphens as hyphens, font changes and quotes gone."""
    text = re.sub(r"\\f[BIRP]", "", roff.replace("\\-", "-"))
    return text.replace('"', "")


def entries(page, section):
    """The tags of the .TP entries in one section, as plain text."""
    tags, current, lines = [], None, page.splitlines()
    for i, line in enumerate(lines):
        if line.startswith(".SH "):
            current = plain(line[4:]).strip()
        elif current == section and line.startswith(".TP") and i + 1 < len(lines):
            tag = lines[i + 1]
            tags.append(plain(re.sub(r"^\.(B|I|BI|BR|IR|RB)\s+", "", tag)))
    return tags


def main():
    page_path, program, version = sys.argv[1:4]
    name = os.path.basename(program)
    page = open(page_path, encoding="utf-8").read()
    text = help_text(program)
    failures = []

    helped = help_options(text)
    if not helped:
        failures.append(f"{name} --help lists no options")
    documented = set()
    for tag in entries(page, "OPTIONS"):
        documented.update(OPTION.findall(tag))
    for option in sorted(helped - documented):
        failures.append(f"{name} --help lists {option}, which {os.path.basename(page_path)} does not document")
    for option in sorted(documented - helped):
        failures.append(f"{os.path.basename(page_path)} documents {option}, which {name} --help does not list")

    variables = set(re.findall(r"\bQUENDAL_[A-Z_]+\b", text))
    environment = {tag.strip() for tag in entries(page, "ENVIRONMENT")}
    for variable in sorted(variables - environment):
        failures.append(f"{name} --help names {variable}, which ENVIRONMENT does not describe")

    commands = {tag.strip() for tag in entries(page, "COMMANDS")}
    for command in sorted(help_commands(text, name) - commands):
        failures.append(f"{name} --help shows the command {command}, which COMMANDS does not describe")

    for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "EXAMPLES", "SEE ALSO"):
        if not re.search(r"^\.SH " + re.escape(section) + r"$", page, re.MULTILINE):
            failures.append(f"no {section} section")
    if not re.match(r'^\.TH \S+ 1 "[0-9-]+" "Quendal ' + re.escape(version) + '"', page):
        failures.append(f"the .TH line does not carry the version {version}")

    groff = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z", page_path], capture_output=True, text=True,
                           timeout=30)
    if groff.returncode != 0 or groff.stderr:
        failures.append(f"groff warns: {groff.stderr.strip()}")
    lexgrog = subprocess.run(["lexgrog", page_path], capture_output=True, text=True, timeout=30)
    if lexgrog.returncode != 0 or f'"{name} - ' not in lexgrog.stdout:
        failures.append(f"lexgrog finds no NAME line for {name}: {lexgrog.stdout.strip()} {lexgrog.stderr.strip()}")

    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    if failures:
        sys.exit(1)
    print(f"{os.path.basename(page_path)}: {len(helped)} options, in step with {name} --help")


if __name__ == "__main__":
    main()

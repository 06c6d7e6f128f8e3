#!/usr/bin/env python3
"""The --json keys as README.md and the manual page list them, against the
published schema: every key a document has is named, and no name is one the
document does not have. The man page's EXIT STATUS section is there once.

Usage: doc_keys.py SOURCE_DIR
"""
import json
import pathlib
import re
import sys


def object_keys(schema, node):
    """The keys of the object that `node` (or one of its oneOf choices) is."""
    if "$ref" in node:
        node = schema["$defs"][node["$ref"].rsplit("/", 1)[1]]
    for choice in [node, *node.get("oneOf", [])]:
        if choice.get("type") == "object":
            return set(choice["properties"])
        if "$ref" in choice:
            found = object_keys(schema, choice)
            if found:
                return found
    return set()


def readme_port_keys(readme):
    row = next(l for l in readme.splitlines() if l.startswith("| `--json` |"))
    listed = row.split("per port its ", 1)[1].rsplit("|", 1)[0]
    listed = re.sub(r"\([^()]*(\([^()]*\)[^()]*)*\)", "", listed)  # the parentheses' asides
    words = re.split(r",\s*|\s+and\s+", listed)
    return {w.strip().strip("`").strip() for w in words if w.strip()}


def man_section(man, title):
    parts = re.split(r"^\.SH ", man, flags=re.M)
    return [p for p in parts if p.startswith(title)]


def man_keys(man):
    """Top-level keys, port keys and device keys of JSON FORMAT."""
    section = man_section(man, "JSON FORMAT")[0]
    before, rest = section.split("Each port:", 1)
    ports, rest = rest.split("Each device:", 1)
    devices = rest.split(".PP", 1)[0]
    tp = re.compile(r"^\.TP 12\n\\fB(\w+)\\fR", re.M)
    bold = re.compile(r"^\.BR? (\w+)", re.M)
    # Before the port keys, the document's own keys: a list, and in the text.
    top = set(tp.findall(before)) | set(bold.findall(before)) - {"null"}
    return top, set(tp.findall(ports)), set(bold.findall(devices))


def man_braces(man):
    """The {"a", "b"} key lists the man page gives for a port key."""
    section = man_section(man, "JSON FORMAT")[0]
    ports = section.split("Each port:", 1)[1].split("Each device:", 1)[0]
    out = {}
    for key, body in re.findall(r"^\.TP 12\n\\fB(\w+)\\fR\n(.*?)(?=^\.TP|^\.PP|\Z)", ports,
                                re.M | re.S):
        braces = re.search(r"\{([^}]*)\}", body)
        if braces:
            out[key] = set(re.findall(r'"(\w+)"', braces.group(1)))
    return out


def main():
    src = pathlib.Path(sys.argv[1])
    schema = json.loads((src / "docs/plugscope.schema.json").read_text())
    port = schema["$defs"]["port"]
    want_top = set(schema["properties"])
    want_port = set(port["properties"])
    want_device = set(schema["$defs"]["device"]["properties"])
    man = (src / "data/plugscope.1").read_text()
    readme = (src / "README.md").read_text()
    failures = []

    def same(where, got, want):
        if got != want:
            failures.append(f"{where}: lists {sorted(got - want)} which the document does not "
                            f"have, leaves out {sorted(want - got)}")

    same("README --json row", readme_port_keys(readme), want_port)
    top, ports, devices = man_keys(man)
    same("man page, document keys", top, want_top)
    same("man page, port keys", ports, want_port)
    same("man page, device keys", devices, want_device)
    for key, listed in man_braces(man).items():
        same(f"man page, {key}", listed, object_keys(schema, port["properties"][key]))
    if len(man_section(man, "EXIT STATUS")) != 1:
        failures.append("man page: EXIT STATUS is not there exactly once")
    for f in failures:
        print("FAIL:", f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()

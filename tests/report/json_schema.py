#!/usr/bin/env python3
"""plugscope --json on every captured machine, in English and German: the
output is strict UTF-8 JSON, valid against the schema, and says what the
dump report says. A copy of one machine with a hostile product name checks
that bad bytes and control characters arrive as U+FFFD and escapes.

Usage: json_schema.py PLUGSCOPE DATA_DIR SCHEMA
"""
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

import jsonschema


def run(binary, root, language, *args):
    env = dict(os.environ, PLUGSCOPE_ROOT=str(root), LANGUAGE=language, LANG="C.UTF-8")
    for var in ("DISPLAY", "WAYLAND_DISPLAY", "LC_ALL", "LC_MESSAGES"):
        env.pop(var, None)
    r = subprocess.run([binary, *args], env=env, capture_output=True, timeout=30, check=False)
    if r.returncode != 0:
        raise AssertionError(f"{args} on {root}: exit {r.returncode}: {r.stderr!r}")
    return r.stdout


def dump_line(port):
    """The dump line the JSON says (no display: marker '-')."""
    cable = port["cable"]
    cable_text = f'{cable["speed"]} {cable["watts"]}W' if cable else "kein Chip"
    state = "aktiv" if port["active"] else "frei"
    return (f'{port["place"]} - {state} {port["speed"] or "-"} | {port["detail"]} | '
            f'{port["verdict"] or "-"} | {cable_text}')


def check(binary, root, language, validator):
    raw = run(binary, root, language, "--json")
    assert raw.endswith(b"\n") and raw.count(b"\n") == 1, f"{root}: not one line: {raw!r}"
    doc = json.loads(raw.decode("utf-8"))  # strict: ill-formed UTF-8 raises
    errors = sorted(validator.iter_errors(doc), key=lambda e: list(e.path))
    assert not errors, f"{root} ({language}): " + "; ".join(
        f'{"/".join(map(str, e.path))}: {e.message}' for e in errors)
    # The document's flag is the ports' flags together: the tray icon's dot.
    assert doc["slow_storage"] == any(p["slow_storage"] for p in doc["ports"]), root
    dump = run(binary, root, language, "--dump").decode("utf-8").splitlines()
    assert [dump_line(p) for p in doc["ports"]] == dump, f"{root} ({language}): JSON and dump differ"
    return doc


def main():
    binary, data, schema_path = sys.argv[1], pathlib.Path(sys.argv[2]), sys.argv[3]
    schema = json.loads(pathlib.Path(schema_path).read_text())
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)

    machines = sorted(p for p in data.iterdir() if (p / "sys").is_dir())
    assert machines, f"no captured machines in {data}"
    seen_devices = 0
    for machine in machines:
        docs = {lang: check(binary, machine, lang, validator) for lang in ("en", "de")}
        # Keys and numbers do not depend on the language.
        en, de = docs["en"], docs["de"]
        assert [p["number"] for p in en["ports"]] == [p["number"] for p in de["ports"]]
        assert [p["cable"] for p in en["ports"]] == [p["cable"] for p in de["ports"]]
        seen_devices += sum(len(p["devices"]) for p in en["ports"])
        print(f"ok {machine.name}: {len(en['ports'])} ports")
    assert seen_devices > 0, "no machine has a device: the device schema went untested"

    # Slow storage is a fact of its own: a charger's verdict is not slow storage.
    stick = check(binary, data / "emarked-usb2-stick", "en", validator)
    assert stick["slow_storage"] and stick["ports"][0]["slow_storage"], stick
    charger = check(binary, data / "charger-100w", "en", validator)
    assert any(p["verdict"] for p in charger["ports"]), charger
    assert not charger["slow_storage"], charger
    print("ok slow_storage: the stick is slow storage, the limited charger is not")

    # What a port can do: one that lists everything, one that lists nothing.
    ports = check(binary, data / "port-abilities", "en", validator)["ports"]
    assert ports[0]["abilities"] == {"displayport": True, "thunderbolt": True, "usb4": True,
                                     "charge_in_w": 100, "power_out_w": 15}, ports[0]
    assert ports[1]["abilities"] == {"displayport": None, "thunderbolt": None, "usb4": None,
                                     "charge_in_w": None, "power_out_w": None}, ports[1]
    assert ports[2]["abilities"]["displayport"] is False, ports[2]
    print("ok abilities: everything listed, nothing listed, a known no")

    # A hostile product name on a copy of a machine with a device.
    with tempfile.TemporaryDirectory(prefix="plugscope-json-") as tmp:
        root = pathlib.Path(tmp) / "m"
        shutil.copytree(data / "emarked-usb2-stick", root, symlinks=True)
        products = [p for p in (root / "sys/bus/usb/devices").glob("*/product")
                    if not p.parent.name.startswith("usb")]
        assert products, "no USB device with a product file in emarked-usb2-stick"
        for p in products:
            real = p.resolve()
            assert str(real).startswith(str(root)), real
            real.write_bytes(b"Evil\xff\x1b[2J\x85\"q\\\n")
        doc = check(binary, root, "en", validator)
        names = [d["name"] for port in doc["ports"] for d in port["devices"]]
        assert "Evil\ufffd\x1b[2J\ufffd\"q\\" in names, names
        print("ok hostile product name:", json.dumps(names))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The message catalogues as a translator and a user meet them.

- po/de.po translates every message of the template the build extracted, so
  German never falls back to English.
- A catalogue for a third language, compiled here from a small .po, switches
  the texts it translates and leaves the rest English; the dump's fixed words
  stay.
- The language is the first of the user's list that has a catalogue:
  "fr:de" without a French catalogue is German.

usage: catalogues.py PLUGSCOPE_BINARY SOURCE_DIR BINARY_DIR
"""
import os
import subprocess
import sys
import tempfile

binary, source, build = sys.argv[1:4]
fixture = os.path.join(source, "tests", "data", "emarked-usb2-stick")
failures = []


def check(name, got, want):
    if got != want:
        failures.append(f"{name}:\n  got:  {got!r}\n  want: {want!r}")


def dump(language, localedir=None):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("LC_", "LANG", "PLUGSCOPE"))}
    env.update(LANG="C.UTF-8", LANGUAGE=language, PLUGSCOPE_ROOT=fixture)
    if localedir:
        env["PLUGSCOPE_LOCALEDIR"] = localedir
    r = subprocess.run([binary, "--dump"], env=env, capture_output=True, text=True, timeout=30)
    check(f"exit status for LANGUAGE={language}", r.returncode, 0)
    return r.stdout


# 1. Every message of the template has a German translation.
pot = os.path.join(build, "po", "plugscope.pot")
de = os.path.join(source, "po", "de.po")
r = subprocess.run(["msgcmp", de, pot], capture_output=True, text=True)
check("msgcmp po/de.po plugscope.pot", (r.returncode, r.stderr.strip()), (0, ""))
r = subprocess.run(["msgfmt", "--check", "--statistics", "-o", "/dev/null", de],
                   capture_output=True, text=True)
check("de.po statistics", "untranslated" in r.stderr or "fuzzy" in r.stderr, False)

with tempfile.TemporaryDirectory() as tmp:
    # 2. A third language translates what it has; the rest stays English.
    po = os.path.join(tmp, "fr.po")
    with open(po, "w", encoding="utf-8") as f:
        f.write('msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=UTF-8\\n"\n'
                '"Plural-Forms: nplurals=2; plural=(n > 1);\\n"\n\n'
                'msgctxt "place of a port"\nmsgid "left"\nmsgstr "gauche"\n\n'
                'msgctxt "place of a port"\nmsgid "front"\nmsgstr "avant"\n\n'
                'msgctxt "place of a port"\nmsgid "back"\nmsgstr "arrière"\n\n'
                'msgid "No data device detected"\nmsgstr "Aucun appareil de données détecté"\n')
    mo_dir = os.path.join(tmp, "locale", "fr", "LC_MESSAGES")
    os.makedirs(mo_dir)
    subprocess.run(["msgfmt", "--check", "-o", os.path.join(mo_dir, "plugscope.mo"), po], check=True)
    check("French where translated, English elsewhere, fixed words kept",
          dump("fr", os.path.join(tmp, "locale")).splitlines(),
          ["Gauche avant - aktiv 480 Mb/s | KINGSTON, BACKUP · 100 GB in about 42 min | "
           "This cable is USB 2 only | 480 Mb/s 100W",
           "Gauche arrière - frei - | Aucun appareil de données détecté | - | kein Chip"])

# 3. The first language with a catalogue wins; English ends the search.
with open(os.path.join(fixture, "dump.de.txt"), encoding="utf-8") as f:
    german = f.read()
with open(os.path.join(fixture, "dump.en.txt"), encoding="utf-8") as f:
    english = f.read()
check("fr:de without a French catalogue", dump("fr:de"), german)
check("en:de", dump("en:de"), english)
check("de", dump("de"), german)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("catalogues: ok")

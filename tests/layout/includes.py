#!/usr/bin/env python3
"""Every #include in src/ names a header of the including file's own library
or of a library that library links (directly or through others), as the
folders' CMakeLists.txt say. So no include runs from a lower floor back up,
and a link line tells all that its target is made of.

A source file belongs to the target that lists it; a header to its folder's
library.

Usage: includes.py SRC_DIR
"""
import os
import re
import sys

src = os.path.abspath(sys.argv[1])
library_call = re.compile(r'plugscope_library\((\S+)(.*?)\)', re.S)
plain_target = re.compile(r'add_(?:library|executable)\((\S+)\s+([^)]*)\)', re.S)
target_links = re.compile(r'target_link_libraries\((\S+)\s+(?:PUBLIC|PRIVATE|INTERFACE)\s+([^)]*)\)',
                          re.S)

folder_of = {}   # target -> folder (relative to src)
links = {}       # target -> what it links
owner = {}       # source file (relative to src) -> target
library_in = {}  # folder -> its library, which owns its headers


def words(text):
    return [w for w in text.split() if w not in ('STATIC', 'MODULE', 'INTERFACE', 'QT')]


for root, _, files in os.walk(src):
    if 'CMakeLists.txt' not in files:
        continue
    folder = os.path.relpath(root, src)
    text = re.sub(r'#.*', '', open(os.path.join(root, 'CMakeLists.txt')).read())
    for m in library_call.finditer(text):
        name, rest = m.group(1), m.group(2)
        sources = re.search(r'SOURCES\s+(.*?)(?:\bLINK\b|$)', rest, re.S)
        link = re.search(r'\bLINK\s+(.*)', rest, re.S)
        folder_of[name] = folder
        library_in[folder] = name
        links[name] = link.group(1).split() if link else []
        for s in (sources.group(1).split() if sources else []):
            owner[os.path.normpath(os.path.join(folder, s))] = name
    for m in plain_target.finditer(text):
        name = m.group(1)
        folder_of[name] = folder
        links.setdefault(name, [])
        parts = words(m.group(2))
        if 'INTERFACE' in m.group(2).split():
            library_in.setdefault(folder, name)
        for s in parts:
            if s.endswith('.cpp'):
                owner[os.path.normpath(os.path.join(folder, s))] = name
    for m in target_links.finditer(text):
        links[m.group(1)] = links.get(m.group(1), []) + m.group(2).split()


def closure(target, seen):
    if target in seen:
        return seen
    seen.add(target)
    for dep in links.get(target, []):
        if dep in folder_of:
            closure(dep, seen)
    return seen


failures = []
for root, _, files in os.walk(src):
    folder = os.path.relpath(root, src)
    for f in sorted(files):
        if not f.endswith(('.cpp', '.h')):
            continue
        path = os.path.normpath(os.path.join(folder, f))
        target = owner.get(path) if f.endswith('.cpp') else library_in.get(folder)
        if not target:
            failures.append(f'{path}: no target of {folder}/CMakeLists.txt holds it')
            continue
        allowed = {folder_of[t] for t in closure(target, set())}
        for line in open(os.path.join(root, f), errors='replace'):
            m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
            if not m or not os.path.exists(os.path.join(src, m.group(1))):
                continue  # generated (protocol headers) or not ours
            if os.path.dirname(m.group(1)) not in allowed:
                failures.append(f'{path} includes {m.group(1)}, but {target} links nothing '
                                f'from {os.path.dirname(m.group(1))}/')

print('\n'.join(failures) if failures else f'{len(owner)} sources: every include follows a link')
sys.exit(1 if failures else 0)

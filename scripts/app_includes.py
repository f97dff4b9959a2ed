"""Reads the includes of app/ as the compiler resolves them, and the folder table of docs/architecture.md.

A quoted include is looked for beside the including file first, then in the include folders; an angled one
only in the include folders. The include folders are App's own (`app/`), then the stand-ins' (`standin/`).
"""
import os
import re

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
TABLE_ROW = re.compile(r'^\|\s*`([a-z_]+)/`\s*\|[^|]*\|([^|]*)\|\s*$')
TABLE_ENTRY = re.compile(r'`([^`]+)`')
TABLE_HEADING = '## The folders of `app/`, from the bottom up'


def include_folders(root):
    return [os.path.join(root, 'app'), os.path.join(root, 'standin')]


def resolve(root, including, target, quoted):
    """The file an include names, as a path relative to app/, or None when it lies outside app/."""
    places = ([os.path.dirname(including)] if quoted else []) + include_folders(root)
    app = os.path.join(root, 'app')
    for place in places:
        candidate = os.path.normpath(os.path.join(place, target))
        if os.path.isfile(candidate):
            rel = os.path.relpath(candidate, app)
            return None if rel.startswith('..') else rel
    return None


def source_files(root):
    app = os.path.join(root, 'app')
    for base, _, names in os.walk(app):
        for name in sorted(names):
            if os.path.splitext(name)[1] in ('.h', '.cpp'):
                yield os.path.join(base, name)


def includes(root, path):
    """(line number, line, included file relative to app/) for each include of path that lands in app/."""
    with open(path, encoding='utf-8', errors='replace') as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            resolved = resolve(root, path, match.group(2), match.group(1) == '"')
            if resolved is not None:
                yield number, line.rstrip('\n'), resolved


def folder_table(root):
    """Maps each folder of app/ to what it may include: folders end in '/', files are named whole."""
    table = {}
    in_table = False
    with open(os.path.join(root, 'docs', 'architecture.md'), encoding='utf-8') as f:
        for line in f:
            if line.startswith('## '):
                in_table = line.strip() == TABLE_HEADING
                continue
            match = TABLE_ROW.match(line) if in_table else None
            if match:
                table[match.group(1)] = TABLE_ENTRY.findall(match.group(2))
    return table


def allowed(table, folder, included):
    if included.split('/')[0] == folder:
        return True
    for entry in table.get(folder, []):
        if entry.endswith('/') and included.startswith(entry) or included == entry:
            return True
    return False

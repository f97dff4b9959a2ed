#!/usr/bin/env python3
"""Checks every include of app/ against the folder table of docs/architecture.md ("may include").

Each include is resolved as the compiler does (beside the file, then the include folders; `./` and `..`
forms land where they point). Prints each include against the table and exits 1 when there is one.
"""
import argparse
import os
import sys

import app_includes


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--root', default=os.path.join(os.path.dirname(__file__), '..'))
    args = parser.parse_args()
    root = os.path.normpath(args.root)
    table = app_includes.folder_table(root)
    if not table:
        print('check_layers: no folder table found in docs/architecture.md', file=sys.stderr)
        return 1
    app = os.path.join(root, 'app')
    status = 0
    for path in app_includes.source_files(root):
        folder = os.path.relpath(path, app).split(os.sep)[0]
        if folder not in table:
            print(f'{os.path.relpath(path, root)}: folder {folder}/ is not in the table', file=sys.stderr)
            status = 1
            continue
        for number, line, included in app_includes.includes(root, path):
            if not app_includes.allowed(table, folder, included):
                print(f'{os.path.relpath(path, root)}:{number}:{line}  ({folder}/ may not include {included})',
                      file=sys.stderr)
                status = 1
    return status


if __name__ == '__main__':
    sys.exit(main())

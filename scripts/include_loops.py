#!/usr/bin/env python3
"""Measures the include loops among the units of app/ (a unit is a header with its source).

Prints the number of units, the size of the largest strongly connected component of the unit graph
(an edge runs from a unit to every app/ unit one of its files includes) and, with --list, its members.
"""
import argparse
import os
import sys

import app_includes


def units(app):
    """Maps each unit (path without extension, relative to app/) to its files."""
    found = {}
    for base, _, names in os.walk(app):
        for name in names:
            stem, ext = os.path.splitext(name)
            if ext not in ('.h', '.cpp'):
                continue
            rel = os.path.relpath(os.path.join(base, stem), app)
            found.setdefault(rel, []).append(os.path.join(base, name))
    return found


def edges(root, found):
    graph = {unit: set() for unit in found}
    for unit, files in found.items():
        for path in files:
            for _, _, included in app_includes.includes(root, path):
                stem = os.path.splitext(included)[0]
                if stem in graph and stem != unit:
                    graph[unit].add(stem)
    return graph


def components(graph):
    """Tarjan's algorithm, iterative so deep chains do not hit the recursion limit."""
    index, low, on_stack, stack, result = {}, {}, set(), [], []
    counter = 0
    for root in graph:
        if root in index:
            continue
        work = [(root, iter(sorted(graph[root])))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph[child]))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                member = None
                group = []
                while member != node:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                result.append(sorted(group))
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--root', default=os.path.join(os.path.dirname(__file__), '..'))
    parser.add_argument('--list', action='store_true', help='print the members of the largest loop')
    args = parser.parse_args()
    root = os.path.normpath(args.root)
    found = units(os.path.join(root, 'app'))
    groups = sorted(components(edges(root, found)), key=len, reverse=True)
    largest = groups[0] if groups else []
    print(f'units: {len(found)}')
    print(f'largest include loop: {len(largest)} units')
    loops = [g for g in groups if len(g) > 1]
    print(f'loops of two or more units: {len(loops)} ({", ".join(str(len(g)) for g in loops)})')
    if args.list:
        for unit in largest:
            print(f'  {unit}')
    return 0


if __name__ == '__main__':
    sys.exit(main())

"""The folder check reads includes as the compiler does: every spelling of an include against the table fails."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts')

DOC = '''# Architecture

## The folders of `app/`, from the bottom up

| folder | holds | may include |
| --- | --- | --- |
| `models/` | models | nothing of App |
| `common/` | the toolkit | `models/`, the menu kit `desktop/widgets/menu.h` |
| `desktop/` | the screens | `models/`, `common/` |
| `main/` | the shell | `models/`, `common/`, `desktop/` |

## Next
'''

FILES = ['app/models/model.h', 'app/common/toast.h', 'app/desktop/widgets/menu.h', 'app/desktop/pages/page.h',
         'app/main/shell.h', 'standin/engine/engine.h']


class CheckLayersTest(unittest.TestCase):
    def check(self, path, include):
        with tempfile.TemporaryDirectory() as root:
            for name in FILES + [path]:
                os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
                with open(os.path.join(root, name), 'a', encoding='utf-8'):
                    pass
            os.makedirs(os.path.join(root, 'docs'))
            with open(os.path.join(root, 'docs', 'architecture.md'), 'w', encoding='utf-8') as f:
                f.write(DOC)
            with open(os.path.join(root, path), 'w', encoding='utf-8') as f:
                f.write(include + '\n')
            run = subprocess.run([sys.executable, os.path.join(SCRIPTS, 'check_layers.py'), '--root', root],
                                 capture_output=True, text=True, timeout=60)
            return run.returncode, run.stderr

    def test_includes_against_the_table_fail_in_every_spelling(self):
        cases = [
            ('app/common/a.cpp', '#include "desktop/pages/page.h"'),
            ('app/common/a.cpp', '#include "./desktop/pages/page.h"'),
            ('app/common/a.cpp', '#include "models/../desktop/pages/page.h"'),
            ('app/common/a.cpp', '#include <main/shell.h>'),
            ('app/common/widgets/a.cpp', '#include "../../main/shell.h"'),
            ('app/desktop/pages/a.cpp', '#  include "main/shell.h"'),
            ('app/models/a.cpp', '#include "common/toast.h"'),
        ]
        for path, include in cases:
            with self.subTest(path=path, include=include):
                status, text = self.check(path, include)
                self.assertEqual(status, 1, text)
                self.assertIn(path + ':1:', text)

    def test_includes_the_table_allows_pass(self):
        cases = [
            ('app/common/a.cpp', '#include "models/model.h"'),
            ('app/common/a.cpp', '#include "desktop/widgets/menu.h"'),
            ('app/common/a.cpp', '#include "toast.h"'),
            ('app/common/a.cpp', '#include "engine/engine.h"'),
            ('app/main/a.cpp', '#include "desktop/pages/page.h"'),
            ('app/desktop/pages/a.cpp', '#include "page.h"'),
        ]
        for path, include in cases:
            with self.subTest(path=path, include=include):
                status, text = self.check(path, include)
                self.assertEqual(status, 0, text)

    def test_a_folder_missing_from_the_table_fails(self):
        status, text = self.check('app/extra/a.cpp', '#include "models/model.h"')
        self.assertEqual(status, 1)
        self.assertIn('extra/ is not in the table', text)


if __name__ == '__main__':
    unittest.main()

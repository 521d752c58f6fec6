"""What scripts/plan-test-units and scripts/check-test-units share: which test
sources may be compiled in a unit, and the file-local names each defines."""
import os
import re
import subprocess

# Programs with settings of their own in tests/CMakeLists.txt (a library
# only they link, a definition, link options): they stay programs of their
# own.
SPECIAL = {'tst_fnos_auth_client', 'tst_fnos_silent_token_refresher', 'tst_login_page',
           'tst_crypto_loading', 'tst_async_rule'}
ENTRY = re.compile(r'^MORAVINE_TEST(_CORE|_GUI)?_MAIN(_XCB)?\(', re.M)
ANONYMOUS = re.compile(r'^(?:(?:vtable|typeinfo|typeinfo name|guard variable|VTT|construction vtable'
                       r'|non-virtual thunk to|virtual thunk to) for )?(?:[\w:]*::)?\(anonymous namespace\)::(\w+)')
LOCAL = re.compile(r'^([A-Za-z]\w*)(?:\(|$|<|\[)')
# Names Qt's own headers put in an anonymous namespace, the same in every source.
FROM_HEADERS = {'QLoggingCategoryMacroHolder'}
ROOT = os.getcwd()


def groupable_sources():
    """Test sources (relative to tests/) whose entry is one of the project's
    test-main macros and that have no settings of their own."""
    found = []
    for folder, _, files in os.walk('tests'):
        for name in files:
            if not (name.startswith('tst_') and name.endswith('.cpp')):
                continue
            if name[:-4] in SPECIAL:
                continue
            path = os.path.join(folder, name)
            with open(path, encoding='utf-8') as f:
                if ENTRY.search(f.read()):
                    found.append(os.path.relpath(path, 'tests'))
    return sorted(found)


def object_of(plain, source):
    name = os.path.basename(source)[:-4]
    return os.path.join(plain, 'tests', 'CMakeFiles', name + '.dir', source + '.o')


def file_local_names(plain, source):
    """(own, used): file-local names the source defines itself, and those it
    gets from the project's headers (the same header is read once in a
    unit, so names of headers only clash with a source's own)."""
    path = object_of(plain, source)
    if not os.path.exists(path):
        raise SystemExit(f'No {path}: build the plain build first.')
    out = subprocess.run(['nm', '-C', '-l', '--defined-only', path],
                         capture_output=True, text=True, check=True).stdout
    own, used = set(), set()
    source_path = os.path.join(ROOT, 'tests', source)
    for line in out.splitlines():
        fields = line.split(' ', 2)
        if len(fields) != 3:
            continue
        kind, rest = fields[1], fields[2]
        symbol, _, where = rest.partition('\t')
        where = os.path.normpath(where.rsplit(':', 1)[0]) if where else ''
        m = ANONYMOUS.match(symbol)
        if m:
            name = m.group(1)
            if name in FROM_HEADERS or name.startswith('qt_meta_'):
                continue
        elif kind in 'tdbr':
            m = LOCAL.match(symbol)
            if not m or m.group(1).startswith(('qt_meta_', 'qt_incomplete_')):
                continue
            name = m.group(1)
        else:
            continue
        if not where or where == source_path:
            own.add(name)
        elif where.startswith(ROOT + '/') and '/build' not in where[len(ROOT):]:
            used.add(name)
    # The test class: two of one name cannot share a unit, nor two
    # declarations of one type's meta-type.
    with open(os.path.join('tests', source), encoding='utf-8') as f:
        text = f.read()
    entry = re.search(r'^MORAVINE_TEST[A-Z_]*\((\w+)', text, re.M)
    if entry:
        own.add(entry.group(1))
    for declared in re.findall(r'^\s*Q_DECLARE_METATYPE\(([^)]*)\)', text, re.M):
        own.add('Q_DECLARE_METATYPE ' + declared.replace(' ', ''))
    return own, used

"""What scripts/plan-test-units and scripts/check-test-units share: which test
sources may be compiled in a unit, and the file-local names each defines."""
import os
import re
import subprocess
import threading

# Programs with settings of their own in tests/CMakeLists.txt (a library
# only they link, a definition, link options), and those that check which
# libraries their process has loaded (a unit links what all its sources
# need): they stay programs of their own.
SPECIAL = {'tst_fnos_auth_client', 'tst_fnos_silent_token_refresher', 'tst_login_page',
           'tst_crypto_loading', 'tst_async_rule', 'tst_app_startup', 'tst_graphics_warm_up',
           'tst_local_audio_scanner'}
ENTRY = re.compile(r'^(?:MORAVINE_TEST(?:_CORE|_GUI)?_MAIN(?:_XCB)?|QTEST_(?:GUILESS_|APPLESS_)?MAIN)\((\w+)', re.M)
FREE_FUNCTION = re.compile(r'^moravine::(?:test::)?(\w+)\(')
# Anywhere in a symbol: a template's instance is written after its return
# type, and a parameter's type may be file-local too.
ANONYMOUS_ANYWHERE = re.compile(r'\(anonymous namespace\)::(\w+)')
LOCAL = re.compile(r'^([A-Za-z]\w*)(?:\(|$|<|\[)')
# Names Qt's own headers put in an anonymous namespace, the same in every source.
FROM_HEADERS = {'QLoggingCategoryMacroHolder', 'QQmlTriviallyDestructibleDebuggingEnabler'}
ROOT = os.getcwd()


DECLARED = re.compile(r'^(?:[\w:<>,*&]+\s+)+[*&]?(\w+)\(', re.M)
_declared = {}


_deps = {}
_deps_lock = threading.Lock()


def project_headers(plain, obj):
    """The project's own headers a plain-build object was compiled from
    (ninja's record of its dependencies)."""
    with _deps_lock:
        if not _deps:
            _load_deps(plain)
    return _deps.get(os.path.normpath(obj), [])


def _load_deps(plain):
    out = subprocess.run(['ninja', '-C', plain, '-t', 'deps'], capture_output=True, text=True, check=True).stdout
    current = None
    for line in out.splitlines():
        if line and not line.startswith(' '):
            current = _deps.setdefault(os.path.normpath(os.path.join(plain, line.split(':')[0])), [])
        elif current is not None and line.strip():
            path = os.path.abspath(os.path.join(plain, line.strip()))
            if path.startswith(ROOT + '/') and path.endswith('.h') and '/build/' not in path:
                current.append(path)


def declared_functions(header):
    """Names of the functions a header declares at namespace scope (lines
    that start unindented, the project's style there)."""
    with _deps_lock:
        if header not in _declared:
            with open(header, encoding='utf-8') as f:
                _declared[header] = set(DECLARED.findall(f.read())) - {'if', 'for', 'while', 'return', 'switch'}
        return _declared[header]


def groupable_sources():
    """Test sources (relative to tests/) whose entry is one of the project's
    or QtTest's test-main macros and that have no settings of their own."""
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


USING = re.compile(r'^using namespace ([\w:]+);', re.M)


def using_directives(source):
    """The namespaces a source opens at file scope. In a unit they reach the
    sources after it, and two namespaces that each declare a name make it
    ambiguous: the sources of a unit open the same ones (the standard's
    literal suffixes aside)."""
    with open(os.path.join('tests', source), encoding='utf-8') as f:
        return frozenset(set(USING.findall(f.read())) - {'std::chrono_literals'})


def file_local_names(plain, source):
    """(own, used): file-local names the source defines itself, and those it
    gets from the project's headers (the same header is read once in a
    unit, so names of headers only clash with a source's own)."""
    path = object_of(plain, source)
    if not os.path.exists(path):
        raise SystemExit(f'No {path}: build the plain build first.')
    out = subprocess.run(['nm', '-C', '-l', path], capture_output=True, text=True, check=True).stdout
    own, used = set(), set()
    source_path = os.path.join(ROOT, 'tests', source)
    for line in out.splitlines():
        fields = line.split(' ', 2)
        if len(fields) != 3:
            continue
        kind, rest = fields[1], fields[2]
        symbol, _, where = rest.partition('\t')
        # A free function of the project's namespaces that a source calls
        # or defines inline: with a using-directive, a source's own helper of
        # that name would be ambiguous with it, or quietly lose to it.
        m = FREE_FUNCTION.match(symbol)
        if m:
            used.add(m.group(1))
        if kind in 'Uw':
            continue
        where = os.path.normpath(where.rsplit(':', 1)[0]) if where else ''
        found = [n for n in ANONYMOUS_ANYWHERE.findall(symbol)
                 if n not in FROM_HEADERS and not n.startswith('qt_meta_')]
        if ANONYMOUS_ANYWHERE.search(symbol):
            if not found:
                continue
            name = found[0]
            if len(found) > 1:
                (own if not where or where == source_path else used).update(found[1:])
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
    # The free functions the project's headers it includes declare (a
    # declaration alone is enough for a using-directive to make another
    # source's helper of that name ambiguous).
    for header in project_headers(plain, path):
        used |= declared_functions(header)
    # The test class: two of one name cannot share a unit, nor two
    # declarations of one type's meta-type.
    with open(os.path.join('tests', source), encoding='utf-8') as f:
        text = f.read()
    entry = ENTRY.search(text)
    if entry:
        own.add(entry.group(1))
    for declared in re.findall(r'^\s*Q_DECLARE_METATYPE\(([^)]*)\)', text, re.M):
        own.add('Q_DECLARE_METATYPE ' + declared.replace(' ', ''))
    return own, used

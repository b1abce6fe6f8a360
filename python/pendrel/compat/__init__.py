"""Runs scripts written for pywin32 unchanged, over the pendrel package.

    python3 -m pendrel.compat [--force] script.py [args...]

or, from code, `import pendrel.compat; pendrel.compat.install()` before the script's imports.
Installing makes `win32com`, `win32com.client`, `win32com.server.util`, `pywintypes` and
`pythoncom` (and the few modules beside them that such scripts use) importable. Nothing happens
on importing `pendrel` or this package alone, and a real pywin32 found on the path is left in
place unless `force` is given.
"""
import importlib
import importlib.util
import sys
import warnings

# The names a script imports, and the modules of this package that answer them.
_MODULES = {
    "pywintypes": "pywintypes",
    "pythoncom": "pythoncom",
    "win32com": "win32com",
    "win32com.client": "win32com.client",
    "win32com.client.dynamic": "win32com.client.dynamic",
    "win32com.client.gencache": "win32com.client.gencache",
    "win32com.server": "win32com.server",
    "win32com.server.util": "win32com.server.util",
    "win32com.server.exception": "win32com.server.exception",
    "win32com.universal": "win32com.universal",
}
_TOP_LEVEL = ("win32com", "pywintypes", "pythoncom")


def _ours(module):
    return getattr(module, "__name__", "").startswith(__name__ + ".")


def installed():
    """True when the names are answered by this layer."""
    return all(_ours(sys.modules.get(name)) for name in _MODULES)


def real_pywin32():
    """Where an importable pywin32 lives (the file of its first top-level module), or None."""
    for name in _TOP_LEVEL:
        loaded = sys.modules.get(name)
        if loaded is not None and not _ours(loaded):
            return getattr(loaded, "__file__", name)
        if loaded is None:
            try:
                found = importlib.util.find_spec(name)
            except (ImportError, ValueError):
                found = None
            if found is not None:
                return found.origin or name
    return None


def install(force=False):
    """Makes the pywin32 module names importable from this layer. Returns True when they are in
    place; False (with a warning) when a real pywin32 was found and `force` is not given."""
    if installed():
        return True
    if not force:
        found = real_pywin32()
        if found is not None:
            warnings.warn("pywin32 is installed (%s); pendrel.compat leaves it in place "
                          "(install(force=True) or --force uses pendrel's layer)" % found, stacklevel=2)
            return False
    for name, own in _MODULES.items():
        sys.modules[name] = importlib.import_module(__name__ + "." + own)
    # Submodules reachable as attributes, as after a normal import.
    for name in _MODULES:
        parent, _, child = name.rpartition(".")
        if parent:
            setattr(sys.modules[parent], child, sys.modules[name])
    return True


def uninstall():
    """Takes the names away again (only those this layer answered)."""
    for name in _MODULES:
        if _ours(sys.modules.get(name)):
            del sys.modules[name]


__all__ = ["install", "installed", "real_pywin32", "uninstall"]

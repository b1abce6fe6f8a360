"""Every test session gets its own registry with the module registered in it."""
import ctypes
import os
import tempfile

import pytest

_registry = tempfile.mkdtemp(prefix="pendrel-pytest-")
os.environ["PENDREL_REGISTRY_DIR"] = _registry
MODULE = os.environ["PENDREL_MODULE"]
_module = ctypes.CDLL(MODULE)
assert _module.DllRegisterServer() == 0, "the module did not register"


@pytest.fixture
def module():
    """The module's own entry points."""
    return _module

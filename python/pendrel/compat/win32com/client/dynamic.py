"""win32com.client.dynamic: the same late-bound objects as win32com.client."""
from . import CDispatch, Dispatch  # noqa: F401

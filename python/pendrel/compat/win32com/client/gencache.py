"""win32com.client.gencache: no wrappers are generated; the type library is read at run time
(for editors, `python3 -m pendrel.makepy` writes stubs)."""
from . import CDispatch, Dispatch


def EnsureDispatch(prog_id, bForDemand=1):
    return Dispatch(prog_id)


def EnsureModule(typelibCLSID, lcid, major, minor, progressInstance=None, bValidateFile=1, bForDemand=1,
                 bBuildHidden=1):
    return None


__all__ = ["CDispatch", "EnsureDispatch", "EnsureModule"]

"""win32com.server for scripts that hand Python callbacks to the library."""

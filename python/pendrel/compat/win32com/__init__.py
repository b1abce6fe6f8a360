"""win32com for scripts written against pywin32, over the pendrel package."""

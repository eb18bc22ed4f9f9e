# The Windows build: Kelvara.exe on the Win32 calls.

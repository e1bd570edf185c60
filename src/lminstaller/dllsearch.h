// The installer runs elevated from wherever it was saved: Downloads, a USB stick, a share, all
// folders its user or anyone may write. A DLL planted there under a name Windows looks for must
// never run with the installer's rights.
//
// The executable imports only KnownDLLs directly, which Windows always takes from System32;
// every other DLL it uses is delay-loaded through the hook here, which loads it from System32 by
// its full path (the link step swaps those import libraries for delay-load ones).
#pragma once

// Makes System32 the only place Windows looks for DLLs loaded by name from now on, for the DLLs
// Windows itself loads later (themes, shell extensions). Call first thing in wWinMain.
void RestrictDllSearchToSystem32();

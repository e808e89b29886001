#pragma once
// What the Windows front end needs from the OS beyond platform.h
// (windows.cpp).

// Claims a system-wide token by name (a named mutex), held until the process
// ends. False when another process already holds it, or it cannot be made.
bool platformClaimNamedToken(const char* name);

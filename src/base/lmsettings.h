// Settings with built-in defaults (see the README). Staging machines, our tests and the demo
// override them through the policy key HKLM\SOFTWARE\Policies\Lumora\Installer, which only
// administrators can write: the elevated installer takes neither its server nor whom it trusts
// from anything an ordinary user controls, such as the environment.
#pragma once

#include <string>

namespace LMSettings {

extern const wchar_t kPolicyKey[];  // under HKEY_LOCAL_MACHINE, in the native (64-bit) view

std::string ApiBaseUrl();   // value ApiUrl, no trailing "/"
std::string SignCodeKey();  // value SignCodeKey, 16 characters
std::string CaFile();       // value CaFile, a PEM bundle trusted beside the Windows root store

}  // namespace LMSettings
